// The launcher's registry restore measured against the registry editor's
// import of the same keys and values, and the tracked launch's restore
// (journal included) against the bare registry calls it has to make.
#pragma once

// A content file with the given number of records (mixed value types,
// about 10% keys, under a scratch key of HKEY_CURRENT_USER). Prints:
//   restore_to_regedit <ratio>  the median time of the plain registry
//       restore over the median time "regedit /s" takes to import the same
//       keys and values from a REGEDIT4 file; rounds alternate;
//   restore_to_floor <ratio>  the tracked restore (load, plan, journal,
//       old copies, lasting keys, journal again) over a bare loop of the
//       same RegCreateKeyExA and RegSetValueExA calls, on a target where no
//       key exists yet: the median of per-round ratios of interleaved runs;
//   restore_to_floor.existing_keys <ratio>  the same where every key
//       already exists, empty;
//   restore_to_floor.existing_values <ratio>  the same where every key
//       already holds every value, so each must be noted first.
void PrintRestoreFigures(unsigned records);

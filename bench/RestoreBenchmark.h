// The launcher's registry restore measured against the registry editor's
// import of the same keys and values.
#pragma once

// Prints "restore_to_regedit <ratio>": the median time of the registry
// restore of a content file with the given number of records (mixed value
// types, about 10% keys, under a scratch key of HKEY_CURRENT_USER) over the
// median time "regedit /s" takes to import the same keys and values from a
// REGEDIT4 file. Rounds alternate between the two.
void PrintRestoreFigures(unsigned records);

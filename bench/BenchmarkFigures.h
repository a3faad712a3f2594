// What every part of the benchmark measures with and prints: one clock,
// one median, one "name value" line per figure.
#pragma once

#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);

// The middle sample; for an even count the mean of the two middle ones
// (neither run of a pair speaks for the rounds better than the other); 0
// for none. Figures are medians because a wineserver registry save that
// lands in one run would move a mean.
double Median(std::vector<double> samples);

// "name value" with four decimals, on standard output.
void PrintFigure(const char* name, double value);

// Spectra of synthesised sound for the tests that judge it by ear's
// measure: a windowed FFT, and a tone's fundamental against the strongest
// alias below a frequency.
#ifndef RTSIM_TESTS_SPECTRUM_H
#define RTSIM_TESTS_SPECTRUM_H

#include <cassert>
#include <cmath>
#include <complex>
#include <vector>

namespace spectrum {

constexpr double kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// The magnitude of each bin (0 to n / 2) of n samples (a power of 2) in dB,
// their mean removed, under a 4-term Blackman-Harris window: its side lobes
// lie 92 dB down, below anything the tests look for.
template <class Sample>
std::vector<double> decibels(const std::vector<Sample> &x) {
  const size_t n = x.size();
  assert(n >= 2 && (n & (n - 1)) == 0);
  double mean = 0;
  for (const Sample &s : x) mean += s;
  mean /= n;
  std::vector<std::complex<double>> a(n);
  const double w[4] = {0.35875, 0.48829, 0.14128, 0.01168};
  double gain = 0;
  for (size_t i = 0; i < n; ++i) {
    const double k = 2 * kPi * i / n;
    const double window = w[0] - w[1] * std::cos(k) + w[2] * std::cos(2 * k) - w[3] * std::cos(3 * k);
    a[i] = (x[i] - mean) * window;
    gain += window;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * kPi / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> t = 1;
      for (size_t k = 0; k < len / 2; ++k, t *= turn) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> db(n / 2 + 1);
  for (size_t i = 0; i <= n / 2; ++i) db[i] = 20 * std::log10(2 * std::abs(a[i]) / gain + 1e-12);
  return db;
}

struct ToneFigures {
  double fundamentalDb;  // the level of the fundamental's peak
  double aliasDb;        // how far under it the strongest alias lies
  double aliasHz;        // where
};

// A square wave at `hz` (odd harmonics only): its fundamental, and the
// strongest content below `below` Hz that is neither one of its odd
// harmonics (up to half the sample rate) nor within 20 Hz of the bottom.
template <class Sample>
ToneFigures toneFigures(const std::vector<Sample> &x, double hz, double below) {
  const std::vector<double> db = decibels(x);
  const double binHz = kSampleRate / x.size();
  // Beyond 12 bins the window's skirt of a peak 100 dB up is below 92 dB.
  const double guard = 12 * binHz;
  const auto peakNear = [&](double f) {
    double best = -400;
    for (long k = std::lround((f - guard) / binHz); k <= std::lround((f + guard) / binHz); ++k)
      if (k >= 0 && k < static_cast<long>(db.size())) best = std::max(best, db[k]);
    return best;
  };
  ToneFigures t{peakNear(hz), 400, 0};
  for (size_t k = 0; k < db.size() && k * binHz < below; ++k) {
    const double f = k * binHz;
    if (f < 20) continue;
    const double n = std::round((f / hz - 1) / 2) * 2 + 1;  // the nearest odd harmonic
    if (n * hz < kSampleRate / 2 && std::abs(f - n * hz) <= guard) continue;
    if (t.fundamentalDb - db[k] < t.aliasDb) {
      t.aliasDb = t.fundamentalDb - db[k];
      t.aliasHz = f;
    }
  }
  return t;
}

}  // namespace spectrum

#endif

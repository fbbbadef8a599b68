/*
 * Turns one seed colour into a full light or dark scheme by way of CIE LCh. toLch() takes the
 * seed's hue, each palette joins a hue to a fixed chroma, and every role asks its palette for a
 * tone, which fromLch() converts back to sRGB, lowering the chroma where the screen colour space
 * is too small. The helpers come in inverse pairs, so a changed constant or matrix on one side
 * needs the matching change on the other.
 */
#include "core/theme/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace klemvora {
namespace {

// D65 white point, the one sRGB is defined against.
constexpr double kWhiteX = 95.047;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.883;

double linearize(std::uint8_t channel) {
  const double c = channel / 255.0;
  // Near black the sRGB curve is a straight line, above it a power curve. Channel 128 is 0.502
  // encoded but only about 0.216 in linear light.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double delinearize(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInverse(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double k = 24389.0 / 27.0;
  const double cube = ft * ft * ft;
  // Testing the cube against the same limit as labF() makes both functions switch branch at the
  // same point, so they stay inverses.
  return cube > e ? cube : (116.0 * ft - 16.0) / k;
}

// Linear sRGB (0..1 per channel) of an LCh colour; may lie outside 0..1.
std::array<double, 3> linearRgbOf(const Lch& lch) {
  const double hr = lch.h * std::numbers::pi / 180.0;
  const double a = lch.c * std::cos(hr);
  const double b = lch.c * std::sin(hr);
  // Undoes the last steps of toLch(): lightness gives fy, and a and b are offsets from it with the
  // same factors 500 and 200.
  const double fy = (lch.l + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  const double x = labFInverse(fx) * kWhiteX / 100.0;
  const double y = labFInverse(fy) * kWhiteY / 100.0;
  const double z = labFInverse(fz) * kWhiteZ / 100.0;
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
          -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const std::array<double, 3>& linear) {
  // Absorbs rounding error, so a channel that should be exactly 0 or 1 is not rejected;
  // toChannel() clamps the remainder away.
  constexpr double slack = 1e-9;
  return std::all_of(linear.begin(), linear.end(),
                     [](double c) { return c >= -slack && c <= 1.0 + slack; });
}

std::uint8_t toChannel(double linear) {
  const double encoded = delinearize(std::clamp(linear, 0.0, 1.0));
  return static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

double relativeLuminance(Rgb c) {
  return 0.2126 * linearize(c.r) + 0.7152 * linearize(c.g) + 0.0722 * linearize(c.b);
}

double normalizedHue(double degrees) {
  // fmod keeps the sign of its argument, so a negative angle needs one more turn: -60 becomes 300,
  // and 370 becomes 10.
  const double h = std::fmod(degrees, 360.0);
  return h < 0 ? h + 360.0 : h;
}

}  // namespace

Rgb Rgb::fromHex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>((rgb >> 16) & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
          static_cast<std::uint8_t>(rgb & 0xFF)};
}

std::string Rgb::css() const {
  // Exactly one '#', six digits and the terminating zero; 103, 58, 183 gives "#673ab7".
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r, g, b);
  return buffer;
}

Lch toLch(Rgb rgb) {
  const double lr = linearize(rgb.r);
  const double lg = linearize(rgb.g);
  const double lb = linearize(rgb.b);
  const double x = (0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb) * 100.0;
  const double y = (0.2126729 * lr + 0.7151522 * lg + 0.0721750 * lb) * 100.0;
  const double z = (0.0193339 * lr + 0.1191920 * lg + 0.9503041 * lb) * 100.0;
  const double fx = labF(x / kWhiteX);
  const double fy = labF(y / kWhiteY);
  const double fz = labF(z / kWhiteZ);
  const double l = 116.0 * fy - 16.0;
  const double a = 500.0 * (fx - fy);
  const double b = 200.0 * (fy - fz);
  // atan2 returns -180..180, hence the normalizing. For a grey, a and b are close to zero and the
  // hue is only rounding noise.
  return {l, std::hypot(a, b), normalizedHue(std::atan2(b, a) * 180.0 / std::numbers::pi)};
}

Rgb fromLch(const Lch& lch) {
  const double tone = std::clamp(lch.l, 0.0, 100.0);
  // The extremes carry no chroma at all: black and white.
  if (tone <= 0.0) return {0, 0, 0};
  if (tone >= 100.0) return {255, 255, 255};
  Lch candidate{tone, std::max(0.0, lch.c), normalizedHue(lch.h)};
  auto linear = linearRgbOf(candidate);
  if (!inGamut(linear)) {
    // Bisect the chroma: the largest one that still fits keeps the colour as
    // vivid as the tone allows without shifting its lightness or hue.
    double low = 0.0;
    double high = candidate.c;
    // At every step low fits (or is 0) and high does not. Forty halvings shrink a starting chroma
    // of 84 to an interval below 1e-10, far finer than an 8-bit channel can show.
    for (int i = 0; i < 40; ++i) {
      const double mid = (low + high) / 2.0;
      if (inGamut(linearRgbOf({tone, mid, candidate.h}))) {
        low = mid;
      } else {
        high = mid;
      }
    }
    // Takes low, not the last midpoint, which may have been out of gamut.
    candidate.c = low;
    linear = linearRgbOf(candidate);
  }
  return {toChannel(linear[0]), toChannel(linear[1]), toChannel(linear[2])};
}

double contrastRatio(Rgb a, Rgb b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb TonalPalette::tone(double tone) const { return fromLch({tone, chroma_, hue_}); }

ColorScheme colorSchemeFromSeed(std::uint32_t seedRgb, Brightness brightness) {
  // Only the hue of the seed is used; its lightness and chroma have no effect, so a pale and a
  // vivid seed of equal hue give the same scheme.
  const double hue = toLch(Rgb::fromHex(seedRgb)).h;
  // A clear red (0xB3261E) gives the error hue, whatever the seed.
  static const double errorHue = toLch(Rgb::fromHex(0xB3261E)).h;
  const TonalPalette primary(hue, 36);
  const TonalPalette secondary(hue, 16);
  const TonalPalette tertiary(normalizedHue(hue + 60.0), 24);
  const TonalPalette neutral(hue, 6);
  const TonalPalette neutralVariant(hue, 8);
  const TonalPalette error(errorHue, 84);

  ColorScheme s;
  s.brightness = brightness;
  const bool light = brightness == Brightness::light;
  // Tones per role: {light, dark}.
  const auto pick = [light](const TonalPalette& p, double lightTone, double darkTone) {
    return p.tone(light ? lightTone : darkTone);
  };
  // A colour and its "on" partner lie at least 60 tones apart in both themes: 40 against 100 gives
  // a contrast of about 6.5, 80 against 20 about 7.7.
  s.primary = pick(primary, 40, 80);
  s.onPrimary = pick(primary, 100, 20);
  s.primaryContainer = pick(primary, 90, 30);
  s.onPrimaryContainer = pick(primary, 10, 90);
  // The tones of primary swapped, to stay readable on inverseSurface: 80 on 20 in light, 40 on 90
  // in dark.
  s.inversePrimary = pick(primary, 80, 40);
  s.secondary = pick(secondary, 40, 80);
  s.onSecondary = pick(secondary, 100, 20);
  s.secondaryContainer = pick(secondary, 90, 30);
  s.onSecondaryContainer = pick(secondary, 10, 90);
  s.tertiary = pick(tertiary, 40, 80);
  s.onTertiary = pick(tertiary, 100, 20);
  s.tertiaryContainer = pick(tertiary, 90, 30);
  s.onTertiaryContainer = pick(tertiary, 10, 90);
  s.error = pick(error, 40, 80);
  s.onError = pick(error, 100, 20);
  s.errorContainer = pick(error, 90, 30);
  s.onErrorContainer = pick(error, 10, 90);
  s.surface = pick(neutral, 98, 6);
  s.onSurface = pick(neutral, 10, 90);
  s.surfaceVariant = pick(neutralVariant, 90, 30);
  s.onSurfaceVariant = pick(neutralVariant, 30, 80);
  // From Low to Highest the containers move away from the surface tone, darker in light (96 to 90)
  // and lighter in dark (10 to 22). Lowest lies on the other side of the surface: 100 against 98,
  // 4 against 6.
  s.surfaceContainerLowest = pick(neutral, 100, 4);
  s.surfaceContainerLow = pick(neutral, 96, 10);
  s.surfaceContainer = pick(neutral, 94, 12);
  s.surfaceContainerHigh = pick(neutral, 92, 17);
  s.surfaceContainerHighest = pick(neutral, 90, 22);
  s.inverseSurface = pick(neutral, 20, 90);
  s.onInverseSurface = pick(neutral, 95, 20);
  s.outline = pick(neutralVariant, 50, 60);
  s.outlineVariant = pick(neutralVariant, 80, 30);
  s.shadow = {0, 0, 0};
  s.scrim = {0, 0, 0};
  return s;
}

}  // namespace klemvora

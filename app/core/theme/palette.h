#pragma once

// The application's colour scheme, computed from one seed colour.
//
// The approach is that of a tonal palette: the seed's hue and a fixed chroma
// per role family give a palette, and each role takes one lightness ("tone",
// 0 black .. 100 white) from it. Tones are CIE L*, so two roles whose tones
// differ by 40 or more are far enough apart in lightness for readable text
// on a background (WCAG contrast 4.5 or better). Hue and chroma are CIE LCh(ab);
// when a tone cannot carry the requested chroma inside sRGB, the chroma is
// lowered until it fits, which keeps the tone and the hue exact. The result
// is deterministic: the same seed always gives the same scheme.
//
// The role families (hue, chroma):
//   primary          seed hue, 36
//   secondary        seed hue, 16
//   tertiary         seed hue + 60°, 24
//   neutral          seed hue, 6      (surfaces, on-surface)
//   neutral variant  seed hue, 8      (outlines, surface variant)
//   error            hue of a clear red, 84

#include <cstdint>
#include <string>

namespace klemvora {

enum class Brightness { light, dark };

// An opaque sRGB colour.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const Rgb&) const = default;

  // 0xRRGGBB (any alpha byte of the argument is ignored).
  [[nodiscard]] static Rgb fromHex(std::uint32_t rgb);
  // "#rrggbb", as CSS takes it.
  [[nodiscard]] std::string css() const;
};

struct Lch {
  double l = 0;  // CIE L*, 0..100: the tone
  double c = 0;  // chroma
  double h = 0;  // hue angle in degrees, 0..360
};

[[nodiscard]] Lch toLch(Rgb rgb);
// The colour of tone `l` and hue `h` with the largest chroma up to `c` that
// sRGB can show.
[[nodiscard]] Rgb fromLch(const Lch& lch);

// WCAG 2 contrast ratio between two colours, 1..21.
[[nodiscard]] double contrastRatio(Rgb a, Rgb b);

// One hue at every tone.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  [[nodiscard]] Rgb tone(double tone) const;
  [[nodiscard]] double hue() const { return hue_; }
  [[nodiscard]] double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

// The colour roles the widgets use.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  Rgb primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
  Rgb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Rgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Rgb error, onError, errorContainer, onErrorContainer;
  Rgb surface, onSurface, surfaceVariant, onSurfaceVariant;
  Rgb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  Rgb inverseSurface, onInverseSurface;
  Rgb outline, outlineVariant;
  Rgb shadow, scrim;
};

// The seed every theme of the application grows from (a deep purple).
inline constexpr std::uint32_t kAppSeedColor = 0x673AB7;

[[nodiscard]] ColorScheme colorSchemeFromSeed(std::uint32_t seedRgb, Brightness brightness);

}  // namespace klemvora

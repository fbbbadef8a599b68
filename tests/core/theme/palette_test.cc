// The colour scheme grown from the seed: readable pairs, the seed's hue kept,
// and every role at the lightness its tone promises.

#include "core/theme/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace klemvora {
namespace {

struct Pair {
  const char* name;
  Rgb ColorScheme::*background;
  Rgb ColorScheme::*foreground;
};

const std::vector<Pair> kReadablePairs = {
    {"primary", &ColorScheme::primary, &ColorScheme::onPrimary},
    {"primaryContainer", &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer},
    {"secondaryContainer", &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer},
    {"error", &ColorScheme::error, &ColorScheme::onError},
    {"errorContainer", &ColorScheme::errorContainer, &ColorScheme::onErrorContainer},
    {"surface", &ColorScheme::surface, &ColorScheme::onSurface},
    {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, &ColorScheme::onSurface},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, &ColorScheme::onSurfaceVariant},
    {"inverseSurface", &ColorScheme::inverseSurface, &ColorScheme::onInverseSurface},
};

// Text on its role's background must stay readable (WCAG AA, 4.5) in both
// brightnesses: toasts, banners and selected tiles all rely on these pairs.
TEST(ColorScheme, TextRolesAreReadableOnTheirBackgrounds) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const ColorScheme scheme = colorSchemeFromSeed(kAppSeedColor, brightness);
    for (const Pair& pair : kReadablePairs) {
      const double ratio = contrastRatio(scheme.*pair.background, scheme.*pair.foreground);
      EXPECT_GE(ratio, 4.5) << pair.name << (brightness == Brightness::dark ? " dark " : " light ")
                            << (scheme.*pair.background).css() << " / " << (scheme.*pair.foreground).css();
    }
  }
}

// The primary colours must be recognisably the seed's: same hue, and the
// dark theme's surfaces dark, the light theme's light.
TEST(ColorScheme, KeepsTheSeedHueAndTheBrightness) {
  const double seedHue = toLch(Rgb::fromHex(kAppSeedColor)).h;
  const ColorScheme light = colorSchemeFromSeed(kAppSeedColor, Brightness::light);
  const ColorScheme dark = colorSchemeFromSeed(kAppSeedColor, Brightness::dark);
  for (const Rgb c : {light.primary, light.primaryContainer, dark.primary, dark.primaryContainer}) {
    const double hue = toLch(c).h;
    const double difference = std::fabs(std::remainder(hue - seedHue, 360.0));
    EXPECT_LT(difference, 4.0) << c.css();
  }
  EXPECT_GT(toLch(light.surface).l, 90.0);
  EXPECT_LT(toLch(dark.surface).l, 10.0);
  EXPECT_EQ(colorSchemeFromSeed(kAppSeedColor, Brightness::dark).primary, dark.primary);
}

// Fitting a vivid tone into sRGB must lower its chroma, never shift its
// lightness: clipping channels instead would darken or lighten roles and
// break the contrast the tones were chosen for.
TEST(TonalPalette, EveryToneHasItsLightnessEvenWhenChromaMustGive) {
  const std::vector<TonalPalette> palettes = {
      {toLch(Rgb::fromHex(kAppSeedColor)).h, 36}, {toLch(Rgb::fromHex(0xB3261E)).h, 84},
      {120.0, 200.0}, {250.0, 150.0}, {0.0, 0.0}};
  for (const TonalPalette& palette : palettes) {
    for (double tone = 0; tone <= 100; tone += 5) {
      const Rgb c = palette.tone(tone);
      EXPECT_NEAR(toLch(c).l, tone, 0.6) << "hue " << palette.hue() << " tone " << tone << " " << c.css();
    }
  }
  EXPECT_EQ(TonalPalette(300, 36).tone(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(TonalPalette(300, 36).tone(100), (Rgb{255, 255, 255}));
}

TEST(Rgb, RoundTripsThroughLchAndCss) {
  for (const std::uint32_t hex : {0x673AB7u, 0x000000u, 0xFFFFFFu, 0x0A7F3Cu, 0xB3261Eu}) {
    const Rgb c = Rgb::fromHex(hex);
    EXPECT_EQ(fromLch(toLch(c)), c) << c.css();
  }
  EXPECT_EQ(Rgb::fromHex(0xFF673AB7).css(), "#673ab7");
}

}  // namespace
}  // namespace klemvora

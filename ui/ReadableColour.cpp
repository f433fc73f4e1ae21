#include "ui/ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace readable_colour {

namespace {

// The sRGB channel, 0 to 1, in linear light.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
         0.0722 * Linear(colour.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](float a, float b) {
    return std::clamp(a + (b - a) * share, 0.0, 1.0);
  };
  return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                          static_cast<float>(channel(from.greenF(), to.greenF())),
                          static_cast<float>(channel(from.blueF(), to.blueF())));
}

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
  const double a = Luminance(first);
  const double b = Luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor Over(const QColor& foreground, const QColor& background) {
  QColor opaque = Mix(background, foreground, foreground.alphaF());
  opaque.setAlphaF(1.0f);
  return opaque;
}

// Steps of one part in a hundred keep the colour as close to the one asked for as the eye can
// tell; black or white, the last step, reaches 4.5 on any background.
QColor On(const QColor& foreground, const QColor& background, double ratio) {
  const QColor start = Over(foreground, background);
  const QColor extreme = ContrastRatio(Qt::black, background) > ContrastRatio(Qt::white, background)
                             ? QColor(Qt::black)
                             : QColor(Qt::white);
  for (int step = 0; step < 100; ++step) {
    const QColor candidate = Mix(start, extreme, step / 100.0);
    if (ContrastRatio(candidate, background) >= ratio) {
      return candidate;
    }
  }
  return extreme;
}

}  // namespace readable_colour

/*
 * Clips one rectangle to another, turning an empty overlap into a default TRect.
 */
#include "platform/graphics/Types.h"

#include <algorithm>

TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) return {};
    return r;
}

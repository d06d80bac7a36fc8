/*
 * Turns each polygon's state code, the w of its first colour, into three colours in each of two
 * lists. Code 100 is pure shadow and 0 is untouched. Codes 101 to 199 and codes above 200 are
 * observed and shadowed, and any other code is an observation code. Reset mode gives every
 * observed polygon the look of shadow or default. Colours are copied only in the observed cases,
 * with their codes folded down.
 */
#include "shadowlists.h"

QVector4D shadowGrey() { return QVector4D(0.1f, 0.1f, 0.1f, 100.0f); }

void decodeShadowLists(const QVector4D* buffer, int count, const QVector4D& defaultColor, bool resetMode,
                       QVector<QVector4D>& withShadow, QVector<QVector4D>& withoutShadow)
{
    withShadow.clear();
    withoutShadow.clear();
    // A null buffer gives no polygons, and a count that is not a multiple of three drops its last
    // one or two colours: count 8 gives 2 polygons and 6 entries per list.
    const int polygons = buffer ? count / 3 : 0;
    withShadow.reserve(3 * polygons);
    withoutShadow.reserve(3 * polygons);
    const QVector4D grey = shadowGrey();

    auto fill = [&](const QVector4D& a, const QVector4D& b) {
        for (int v = 0; v < 3; ++v) {
            withShadow.append(a);
            withoutShadow.append(b);
        }
    };
    // Copies the polygon's own colours with their codes lowered by `fold`,
    // which turns an observed-and-shadowed code back into the observation code.
    auto copy = [&](const QVector4D* first, float fold) {
        for (int v = 0; v < 3; ++v) {
            QVector4D c = first[v];
            c.setW(c.w() - fold);
            withShadow.append(c);
            withoutShadow.append(c);
        }
    };

    for (int k = 0; k < polygons; ++k) {
        const QVector4D* first = buffer + 3 * k;
        // Only the first colour's w decides the code, truncated toward zero, so w 150.7 reads as
        // 150.
        const int code = static_cast<int>(first->w());
        if (code == 100) {
            fill(grey, defaultColor);
        } else if (code == 0) {
            fill(defaultColor, defaultColor);
        } else if (code > 100 && code < 200) {
            // Code 150 without reset copies the three colours with w 50 into both lists; in reset
            // mode it becomes grey with shadows and default without.
            if (resetMode)
                fill(grey, defaultColor);
            else
                copy(first, 100.0f);
        } else if (code > 200) {
            if (resetMode)
                fill(grey, defaultColor);
            else
                copy(first, 200.0f);
        } else if (resetMode) {
            fill(defaultColor, defaultColor);
        } else {
            copy(first, 0.0f);
        }
    }
}

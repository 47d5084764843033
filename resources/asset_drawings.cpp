/*
 * Draws the program's icon, its two cursors and six sample pictures into QImage objects using
 * QPainter shapes alone. Each picture starts from newCanvas and paints its layers back to front.
 * The photo-like ones then end their painter and pass through addGrain. All randomness comes from
 * the small Xorshift generator with a fixed seed for each use, so repeated calls with the same
 * size give the same pixels. The icon is designed on a 256-unit grid and the cursors on a
 * kCursorDesignSize grid, and the painter scales each to the requested size.
 */
#include "resources/asset_drawings.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace pelomar::assets {
namespace {

// Outline colour for the icon's photo, page and arrow; the cursors use black instead.
const QColor kOutline(40, 50, 70);

// A fixed-seed generator: std::mt19937 distributions differ between standard libraries,
// and the samples must come out byte-identical everywhere.
class Xorshift {
  public:
    // A zero seed is replaced by 1 because a xorshift state of zero stays zero forever and would
    // yield only zeros.
    explicit Xorshift(quint32 seed) : m_state(seed ? seed : 1u) {}
    // Three shift-and-xor steps on the 32-bit state; each call advances it, so the order of calls
    // fixes every later value drawn from the same generator.
    quint32 next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * (next() / 4294967296.0); }
    // Remainder of the next value; bound must be positive, and below(6), for example, gives 0 to
    // 5.
    int below(int bound) { return static_cast<int>(next() % static_cast<quint32>(bound)); }

  private:
    quint32 m_state;
};

// Premultiplied ARGB for painting; opaque pictures start black, while the icon and cursors start
// fully transparent.
QImage newCanvas(int width, int height, bool transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(transparent ? Qt::transparent : Qt::black);
    return image;
}

// Film-like grain, so the samples compress like photographs rather than flat drawings.
void addGrain(QImage& image, int amplitude, quint32 seed) {
    Xorshift random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One delta per pixel is added to all three channels, so grain changes brightness, not
            // hue; amplitude 5 makes below(11) give 0..10, shifted to -5..5.
            const int delta = random.below(2 * amplitude + 1) - amplitude;
            const QRgb p = line[x];
            // Clamped to 0..255 with alpha kept; the raw values are premultiplied, which equals
            // straight colour here only because every caller passes an opaque canvas.
            line[x] = qRgba(qBound(0, qRed(p) + delta, 255), qBound(0, qGreen(p) + delta, 255),
                            qBound(0, qBlue(p) + delta, 255), qAlpha(p));
        }
    }
}

// Builds a closed mountain outline: bottom-left, then 2*peaks+1 evenly spaced points, then
// bottom-right, so the fill reaches the area's bottom edge; peaks must be above zero since x
// divides by peaks*2.
QPolygonF ridge(const QRectF& area, int peaks, double minHeight, double maxHeight, quint32 seed) {
    Xorshift random(seed);
    QPolygonF polygon;
    polygon << area.bottomLeft();
    for (int i = 0; i <= peaks * 2; ++i) {
        const double x = area.left() + area.width() * i / (peaks * 2);
        // Even points are valleys drawn from the lower half of [minHeight, maxHeight], odd ones
        // peaks from the upper half, as fractions of the area height above its bottom; with peaks
        // 5 there are 11 points at tenths of the width.
        const double h = (i % 2 == 0) ? random.uniform(minHeight, (minHeight + maxHeight) / 2)
                                      : random.uniform((minHeight + maxHeight) / 2, maxHeight);
        polygon << QPointF(x, area.bottom() - h * area.height());
    }
    polygon << area.bottomRight();
    return polygon;
}

// Paints the petals around centre, turned by turn degrees, then a yellow and a brown disc on top;
// save and restore give back the caller's transform, pen and brush.
void drawFlower(QPainter& p, QPointF centre, double radius, const QColor& petal, int petals,
                double turn) {
    p.save();
    p.translate(centre);
    p.rotate(turn);
    p.setPen(QPen(petal.darker(140), radius * 0.06));
    p.setBrush(petal);
    for (int i = 0; i < petals; ++i) {
        // Each petal spans from one radius above the centre down to the centre, so it points
        // outward; rotating by 360/petals after each one spaces them evenly round the full turn.
        p.drawEllipse(QRectF(-radius * 0.28, -radius, radius * 0.56, radius));
        p.rotate(360.0 / petals);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 40));
    p.drawEllipse(QPointF(0, 0), radius * 0.28, radius * 0.28);
    p.setBrush(QColor(120, 70, 20));
    p.drawEllipse(QPointF(0, 0), radius * 0.12, radius * 0.12);
    p.restore();
}

}  // namespace

QImage drawApplicationIcon(int size) {
    QImage image = newCanvas(size, size, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Designed on a 256-unit grid; the small sizes use the same drawing scaled down.
    p.scale(size / 256.0, size / 256.0);
    const QPen outline(kOutline, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // The photo, back left.
    const QRectF photo(10, 18, 156, 124);
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawRoundedRect(photo, 12, 12);
    // The picture area sits 13 units inside the white frame; the clip set below keeps the sun and
    // the mountains, which reach 8 units past its left and 12 past its right, inside that area.
    const QRectF view = photo.adjusted(13, 13, -13, -13);
    QLinearGradient sky(view.topLeft(), view.bottomLeft());
    sky.setColorAt(0, QColor(40, 140, 230));
    sky.setColorAt(1, QColor(180, 225, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(view);
    p.save();
    p.setClipRect(view);
    p.setBrush(QColor(255, 205, 40));
    p.drawEllipse(QPointF(view.right() - 28, view.top() + 24), 15, 15);
    p.setBrush(QColor(100, 180, 105));
    p.drawPolygon(QPolygonF({QPointF(view.left() - 8, view.bottom()),
                             QPointF(view.left() + 42, view.top() + 34),
                             QPointF(view.left() + 92, view.bottom())}));
    p.setBrush(QColor(35, 120, 50));
    p.drawPolygon(QPolygonF({QPointF(view.left() + 36, view.bottom()),
                             QPointF(view.left() + 88, view.top() + 42),
                             QPointF(view.right() + 12, view.bottom())}));
    // A white cap on the second mountain, sharing its apex at left+88, top+42.
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(view.left() + 88, view.top() + 42),
                             QPointF(view.left() + 76, view.top() + 56),
                             QPointF(view.left() + 100, view.top() + 56)}));
    // restore drops the clip before the page is drawn over the photo.
    p.restore();

    // The document it becomes, front right, with a folded corner.
    QPainterPath page;
    // The page's top-right corner is cut from (206,82) to (238,114); the triangle drawn next fills
    // that cut as the fold.
    page.moveTo(118, 82);
    page.lineTo(206, 82);
    page.lineTo(238, 114);
    page.lineTo(238, 246);
    page.lineTo(118, 246);
    page.closeSubpath();
    p.setPen(outline);
    p.setBrush(QColor(250, 251, 253));
    p.drawPath(page);
    p.setBrush(QColor(205, 214, 228));
    p.drawPolygon(QPolygonF({QPointF(206, 82), QPointF(206, 114), QPointF(238, 114)}));

    // The page shows the picture over a checkerboard: a format that keeps transparency.
    const QRectF thumb(134, 126, 88, 62);
    p.setPen(Qt::NoPen);
    // A 6 by 4 grid of cells, each 88/6 by 62/4 units, with the parity of row plus column choosing
    // the shade.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            p.setBrush((row + column) % 2 ? QColor(200, 206, 216) : QColor(236, 240, 246));
            p.drawRect(QRectF(thumb.left() + column * thumb.width() / 6,
                              thumb.top() + row * thumb.height() / 4, thumb.width() / 6,
                              thumb.height() / 4));
        }
    }
    p.setBrush(QColor(255, 205, 40));
    p.drawEllipse(QPointF(thumb.right() - 16, thumb.top() + 16), 9, 9);
    p.setBrush(QColor(35, 120, 50));
    p.drawPolygon(QPolygonF({thumb.bottomLeft(), QPointF(thumb.left() + 34, thumb.top() + 20),
                             QPointF(thumb.left() + 60, thumb.bottom() - 18),
                             QPointF(thumb.left() + 70, thumb.top() + 32), thumb.bottomRight()}));
    p.setBrush(QColor(150, 162, 182));
    // Two grey bars below the thumbnail, the second shorter.
    p.drawRoundedRect(QRectF(134, 202, 88, 11), 5, 5);
    p.drawRoundedRect(QRectF(134, 222, 58, 11), 5, 5);

    // The arrow from photo to document.
    p.setPen(outline);
    p.setBrush(QColor(255, 140, 0));
    // A shaft from x 16 to 70 between y 180 and 218, and a head whose tip at (112,199) lies midway
    // between those two lines.
    p.drawPolygon(
        QPolygonF({QPointF(16, 180), QPointF(70, 180), QPointF(70, 160), QPointF(112, 199),
                   QPointF(70, 238), QPointF(70, 218), QPointF(16, 218)}));
    return image;
}

QImage drawHandCursor(int size) {
    QImage image = newCanvas(size, size, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in 32-unit design coordinates; at size 64 every unit is two pixels, the 1-unit pen
    // included.
    p.scale(double(size) / kCursorDesignSize, double(size) / kCursorDesignSize);

    auto rounded = [](const QRectF& r, double radius) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        return path;
    };
    QPainterPath thumb = rounded(QRectF(-2.3, -6.5, 4.6, 13), 2.3);
    // QTransform applies the rotation before the translation, so the thumb turns 45 degrees about
    // its own centre and is then moved into place beside the palm.
    thumb = QTransform().translate(7.2, 18.5).rotate(-45).map(thumb);

    // Uniting all parts into one path makes the stroke run only around the outer silhouette, with
    // no seams where fingers meet the palm.
    QPainterPath hand = rounded(QRectF(9, 0.5, 5, 18), 2.5);    // index finger
    hand = hand.united(rounded(QRectF(13.5, 9, 4.5, 9), 2.2));  // the three folded fingers
    hand = hand.united(rounded(QRectF(17.5, 10, 4.5, 9), 2.2));
    hand = hand.united(rounded(QRectF(21.5, 11.5, 4, 8), 2));
    hand = hand.united(rounded(QRectF(9, 14, 17, 10.5), 3));  // palm
    hand = hand.united(thumb);
    hand = hand.united(rounded(QRectF(11, 22, 13, 9), 1.5));  // wrist

    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // Short creases drawn over the filled hand mark where the folded fingers meet, and the line at
    // y 26 marks the wrist.
    p.drawLine(QPointF(13.5, 13), QPointF(13.5, 17));
    p.drawLine(QPointF(17.75, 14), QPointF(17.75, 18));
    p.drawLine(QPointF(21.75, 15), QPointF(21.75, 18.5));
    p.drawLine(QPointF(11, 26), QPointF(24, 26));
    return image;
}

QPoint handCursorHotspot(int size) {
    // The design point (11,1) lies near the top of the index finger, which spans x 9 to 14 from y
    // 0.5; multiplying before dividing keeps integer sizes exact, so size 64 gives (22,2).
    return QPoint(11, 1) * size / kCursorDesignSize;
}

QImage drawDragCursor(int size) {
    QImage image = newCanvas(size, size, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(size) / kCursorDesignSize, double(size) / kCursorDesignSize);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(21, 101, 192));
    // The two arrows mirror each other about y 16, with tips at 0.5 and 31.5 and bases at 10.5 and
    // 21.5.
    p.drawPolygon(QPolygonF({QPointF(16, 0.5), QPointF(23.5, 8), QPointF(19, 8), QPointF(19, 10.5),
                             QPointF(13, 10.5), QPointF(13, 8), QPointF(8.5, 8)}));
    p.drawPolygon(
        QPolygonF({QPointF(16, 31.5), QPointF(23.5, 24), QPointF(19, 24), QPointF(19, 21.5),
                   QPointF(13, 21.5), QPointF(13, 24), QPointF(8.5, 24)}));
    // The list row being carried.
    p.setBrush(Qt::white);
    // The row, from y 12.5 to 19.5, sits between the two arrow bases and still uses the black pen;
    // the marks inside it are drawn without one.
    p.drawRoundedRect(QRectF(2.5, 12.5, 27, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 140, 0));
    p.drawRect(QRectF(5, 14.5, 4, 3));
    p.setBrush(QColor(120, 130, 145));
    p.drawRect(QRectF(11, 15.5, 15, 1));
    return image;
}

QImage drawSunsetLandscape(int width, int height) {
    QImage image = newCanvas(width, height, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Horizon at 64% of the height, e.g. 384 for a height of 600; sky above, water below.
    const double horizon = height * 0.64;

    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0.0, QColor(26, 35, 110));
    sky.setColorAt(0.45, QColor(150, 60, 120));
    sky.setColorAt(0.8, QColor(255, 112, 67));
    sky.setColorAt(1.0, QColor(255, 202, 40));
    p.fillRect(QRectF(0, 0, width, horizon), sky);

    // The sun sits 10% of the height above the horizon, and its radius follows the width.
    const QPointF sunCentre(width * 0.62, horizon - height * 0.1);
    const double sunRadius = width * 0.08;
    // The glow fades from a pale translucent colour to fully transparent at four sun radii and is
    // filled over the sky only.
    QRadialGradient glow(sunCentre, sunRadius * 4);
    glow.setColorAt(0, QColor(255, 240, 200, 170));
    glow.setColorAt(1, QColor(255, 200, 120, 0));
    p.fillRect(QRectF(0, 0, width, horizon), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 170));
    p.drawEllipse(sunCentre, sunRadius, sunRadius);

    Xorshift random(7);
    for (int i = 0; i < 9; ++i) {
        // Cloud left edges start up to a tenth of the width left of the picture, so some clouds
        // are cut by the edge.
        const double x = random.uniform(-0.1, 1.0) * width;
        const double y = random.uniform(0.08, 0.4) * height;
        p.setBrush(QColor(255, 170, 190, 70 + random.below(60)));
        p.drawEllipse(
            QRectF(x, y, random.uniform(0.15, 0.35) * width, random.uniform(0.02, 0.05) * height));
    }

    p.setBrush(QColor(84, 58, 110));
    // A far ridge in the band from 30% of the height to the horizon, then a darker near ridge from
    // 45%, drawn after it so it covers it; seeds 11 and 23 give them different shapes.
    p.drawPolygon(ridge(QRectF(0, height * 0.3, width, horizon - height * 0.3), 5, 0.25, 0.8, 11));
    p.setBrush(QColor(46, 28, 52));
    p.drawPolygon(
        ridge(QRectF(0, height * 0.45, width, horizon - height * 0.45 + 1), 7, 0.1, 0.55, 23));

    QLinearGradient water(0, horizon, 0, height);
    water.setColorAt(0, QColor(230, 120, 80));
    water.setColorAt(1, QColor(40, 25, 45));
    p.fillRect(QRectF(0, horizon, width, height - horizon), water);
    // The sun's broken reflection.
    for (int i = 0; i < 26; ++i) {
        // Bars step down the water by 1/28 of its depth, so the 26 bars leave its lowest part
        // empty; half-width shrinks from 1.3 sun radii and is randomly cut to half or more, and
        // alpha falls from 200 to 50 at i = 25.
        const double y = horizon + 4 + i * (height - horizon) / 28.0;
        const double half = sunRadius * (1.3 - i / 30.0) * random.uniform(0.5, 1.0);
        p.setBrush(QColor(255, 225, 150, 200 - i * 6));
        p.drawRoundedRect(QRectF(sunCentre.x() - half + random.uniform(-6, 6), y, 2 * half, 2.5), 1,
                          1);
    }
    // The painter is ended first so every shape is in the pixels before addGrain changes them in
    // place.
    p.end();
    addGrain(image, 5, 101);
    return image;
}

QImage drawFlowerGarden(int width, int height) {
    QImage image = newCanvas(width, height, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient meadow(0, 0, 0, height);
    meadow.setColorAt(0, QColor(120, 190, 110));
    meadow.setColorAt(1, QColor(30, 100, 40));
    p.fillRect(image.rect(), meadow);

    Xorshift random(29);
    // 500 short grass strokes, each rising 6 to 16 units with a small sideways lean, drawn before
    // the flowers so the flowers lie on top.
    for (int i = 0; i < 500; ++i) {
        const double x = random.uniform(0, width);
        const double y = random.uniform(0, height);
        p.setPen(QPen(QColor(20 + random.below(40), 90 + random.below(80), 30), 1.2));
        p.drawLine(QPointF(x, y), QPointF(x + random.uniform(-4, 4), y - random.uniform(6, 16)));
    }
    // Saturated reds next to blues: exactly where subsampled chroma would bleed.
    const QColor petals[] = {QColor(220, 20, 60),  QColor(40, 60, 230),   QColor(250, 230, 40),
                             QColor(200, 40, 200), QColor(255, 255, 255), QColor(255, 120, 0)};
    // 34 flowers with radii of 4% to 10% of the height, 5 to 8 petals and a turn of up to 72
    // degrees.
    for (int i = 0; i < 34; ++i) {
        const QPointF centre(random.uniform(0, width), random.uniform(0, height));
        const double radius = random.uniform(height * 0.04, height * 0.1);
        drawFlower(p, centre, radius, petals[random.below(6)], 5 + random.below(4),
                   random.uniform(0, 72));
    }
    p.end();
    addGrain(image, 4, 202);
    return image;
}

QImage drawGrayscalePattern(int width, int height) {
    // One byte per pixel; the image is not filled, but the loop below writes every pixel before
    // anything reads it.
    QImage image(width, height, QImage::Format_Grayscale8);
    // Left half: a zone plate, rings whose spacing shrinks outward; a good aliasing check.
    const double cx = width * 0.25;
    const double cy = height * 0.5;
    // The phase k*r2 grows with the square of the distance, so the rings crowd together outward;
    // the cosine maps each pixel to 0..255 around 127.5, and the right half is painted over
    // afterwards.
    const double k = M_PI / (width * 0.9);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            line[x] = static_cast<uchar>(qRound(127.5 + 127.5 * std::cos(k * r2)));
        }
    }
    QPainter p(&image);
    // Right half: a checkerboard above a smooth ramp.
    const int cell = qMax(4, height / 12);
    const int left = width / 2;
    for (int y = 0; y < height * 2 / 3; y += cell) {
        for (int x = left; x < width; x += cell) {
            // Parity counts from the half's left edge, so the first cell is light whatever the
            // width.
            const bool dark = ((x - left) / cell + y / cell) % 2;
            p.fillRect(QRect(x, y, cell, cell), dark ? QColor(30, 30, 30) : QColor(225, 225, 225));
        }
    }
    QLinearGradient ramp(left, 0, width, 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    // The ramp fills the bottom third of the right half, from black at its left edge to white at
    // the picture's right edge.
    p.fillRect(QRect(left, height * 2 / 3, width - left, height - height * 2 / 3), ramp);
    return image;
}

QImage drawProgressiveGradient(int width, int height) {
    QImage image = newCanvas(width, height, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Seven stops at sixths of the turn with hue (i*60)%360, so the last stop repeats hue 0 and
    // the wheel closes without a seam; the gradient starts at 90 degrees.
    QConicalGradient wheel(width / 2.0, height / 2.0, 90);
    for (int i = 0; i <= 6; ++i)
        wheel.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 230, 240));
    p.fillRect(image.rect(), wheel);
    // A white wash fading to transparent at 55% of the shorter side softens the centre.
    QRadialGradient centre(width / 2.0, height / 2.0, qMin(width, height) * 0.55);
    centre.setColorAt(0, QColor(255, 255, 255, 235));
    centre.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), centre);

    Xorshift random(41);
    p.setPen(Qt::NoPen);
    // 14 translucent discs of random hue, with radii of 4% to 14% of the width.
    for (int i = 0; i < 14; ++i) {
        const double r = random.uniform(0.04, 0.14) * width;
        p.setBrush(QColor::fromHsv(random.below(360), 200, 180, 110));
        p.drawEllipse(QPointF(random.uniform(0, width), random.uniform(0, height)), r, r);
    }
    p.end();
    addGrain(image, 3, 303);
    return image;
}

QImage drawLighthousePortrait(int width, int height) {
    QImage image = newCanvas(width, height, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double seaLevel = height * 0.72;

    QLinearGradient sky(0, 0, 0, seaLevel);
    sky.setColorAt(0, QColor(25, 90, 180));
    sky.setColorAt(1, QColor(190, 225, 250));
    p.fillRect(QRectF(0, 0, width, seaLevel), sky);
    QLinearGradient sea(0, seaLevel, 0, height);
    sea.setColorAt(0, QColor(30, 110, 150));
    sea.setColorAt(1, QColor(10, 40, 70));
    p.fillRect(QRectF(0, seaLevel, width, height - seaLevel), sea);

    Xorshift random(53);
    p.setPen(QPen(QColor(220, 240, 250, 180), 1.5));
    // 40 pale horizontal strokes at least 6 units below sea level as wave crests.
    for (int i = 0; i < 40; ++i) {
        const double x = random.uniform(0, width);
        const double y = random.uniform(seaLevel + 6, height);
        p.drawLine(QPointF(x, y), QPointF(x + random.uniform(8, 22), y));
    }

    // The rock and the tower: narrow at the top, so the picture only looks right one way up.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 60, 55));
    p.drawPolygon(
        QPolygonF({QPointF(width * 0.15, height * 0.86), QPointF(width * 0.3, seaLevel - 8),
                   QPointF(width * 0.72, seaLevel - 12), QPointF(width * 0.88, height * 0.86)}));
    const double base = seaLevel - 8;
    const double top = height * 0.22;
    const double cx = width * 0.5;
    const int bands = 6;
    // Six bands from the base up, even ones red and odd ones white; the half-width narrows from
    // 13% of the width to 8%, e.g. 52 to 32 pixels for a width of 400, and each band's top edge
    // equals the next band's bottom.
    for (int i = 0; i < bands; ++i) {
        const double y0 = base - (base - top) * i / bands;
        const double y1 = base - (base - top) * (i + 1) / bands;
        const double half0 = width * (0.13 - 0.05 * i / bands);
        const double half1 = width * (0.13 - 0.05 * (i + 1) / bands);
        p.setBrush(i % 2 ? QColor(245, 245, 240) : QColor(200, 30, 40));
        p.drawPolygon(QPolygonF({QPointF(cx - half0, y0), QPointF(cx + half0, y0),
                                 QPointF(cx + half1, y1), QPointF(cx - half1, y1)}));
    }
    // Two translucent beams fan from the lamp's middle height out to both side edges; the lamp
    // drawn next covers the point where they meet.
    p.setBrush(QColor(255, 230, 120, 90));
    p.drawPolygon(QPolygonF({QPointF(cx, top - 14), QPointF(0, top - 60), QPointF(0, top + 20)}));
    p.drawPolygon(
        QPolygonF({QPointF(cx, top - 14), QPointF(width, top - 40), QPointF(width, top + 30)}));
    // The 24-unit lamp room ends 2 units above the top band, under a dark triangular roof.
    p.setBrush(QColor(255, 240, 150));
    p.drawRect(QRectF(cx - width * 0.06, top - 26, width * 0.12, 24));
    p.setBrush(QColor(40, 40, 45));
    p.drawPolygon(QPolygonF({QPointF(cx - width * 0.09, top - 26),
                             QPointF(cx + width * 0.09, top - 26), QPointF(cx, top - 52)}));

    p.setPen(QPen(QColor(30, 30, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Five small V-shaped birds in the upper sky, drawn from the same generator, so their places
    // follow on from the wave strokes.
    for (int i = 0; i < 5; ++i) {
        const QPointF b(random.uniform(0.1, 0.9) * width, random.uniform(0.05, 0.18) * height);
        p.drawPolyline(QPolygonF({b + QPointF(-7, -4), b, b + QPointF(7, -4)}));
    }
    p.end();
    addGrain(image, 4, 404);
    return image;
}

QImage drawCityNight(int width, int height) {
    QImage image = newCanvas(width, height, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(5, 8, 30));
    sky.setColorAt(1, QColor(40, 30, 80));
    p.fillRect(image.rect(), sky);

    Xorshift random(67);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 90; ++i) {
        // 90 stars in the upper 60%, with alpha 120 to 249 and radius 0.4 to 1.3.
        p.setBrush(QColor(255, 255, 230, 120 + random.below(130)));
        const double r = random.uniform(0.4, 1.3);
        p.drawEllipse(QPointF(random.uniform(0, width), random.uniform(0, height * 0.6)), r, r);
    }
    p.setBrush(QColor(245, 240, 210));
    p.drawEllipse(QPointF(width * 0.8, height * 0.18), height * 0.08, height * 0.08);
    // A disc in the top sky colour, shifted right and up, covers most of the moon and leaves a
    // crescent.
    p.setBrush(QColor(5, 8, 30));
    p.drawEllipse(QPointF(width * 0.8 + height * 0.035, height * 0.16), height * 0.07,
                  height * 0.07);

    // Buildings with lit windows; odd picture sizes leave partial blocks at the edges.
    double x = -4;
    // Starting 4 units left of the edge keeps the first building past it; each next one starts at
    // the previous right edge moved by -6 to +3, so neighbours may overlap or leave a small gap,
    // and the loop ends once a start reaches the width.
    while (x < width) {
        const double w = random.uniform(22, 46);
        const double h = random.uniform(0.25, 0.7) * height;
        const QRectF building(x, height - h, w, h);
        p.setBrush(QColor(18 + random.below(20), 18 + random.below(20), 30 + random.below(25)));
        p.drawRect(building);
        // Window slots every 7 units across and 8 down, inset from the building's sides; one slot
        // in three stays dark, and one lit window in five is blue rather than yellow.
        for (double wy = building.top() + 5; wy < height - 6; wy += 8) {
            for (double wx = building.left() + 4; wx < building.right() - 5; wx += 7) {
                if (random.below(3) == 0) continue;
                p.setBrush(random.below(5) ? QColor(255, 210, 110) : QColor(170, 220, 255));
                p.drawRect(QRectF(wx, wy, 3.5, 4));
            }
        }
        x += w + random.uniform(-6, 3);
    }
    p.end();
    addGrain(image, 3, 505);
    return image;
}

}  // namespace pelomar::assets

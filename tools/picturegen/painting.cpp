/*
 * Paints a program's pictures with QPainter onto QImage canvases: background bands, small glyphs,
 * a warning sign and a memory chip, and several instruments. Glyphs size themselves from the box
 * height. The sign, chip and instruments are drawn in fixed design-grid coordinates, which
 * enterGrid scales uniformly into the caller's box and centres there. Every function that changes
 * pen, brush, font, clip or transform wraps its work in save and restore, so a caller's painter
 * state survives and drawTrax can nest a whole drawPro inside its own grid. Colours come from the
 * shared Palette.
 */
#include "painting.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

QImage canvas(QSize size, QColor fill)
{
    // Premultiplied ARGB keeps an alpha channel, so the transparent default fill gives a
    // see-through picture.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QFont uiFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // With hinting off, glyph outlines keep their exact scaled shapes, which suits text drawn
    // under enterGrid's non-integer scales.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void prepare(QPainter& painter)
{
    // These hints only act on drawing done after this call on the same painter.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
}

void paintBody(QPainter& painter, const QRectF& area)
{
    // The gradient runs from the area's top to its bottom edge, so both colours are reached
    // whatever the area's height.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, Palette::bodyTop);
    gradient.setColorAt(1, Palette::bodyBottom);
    painter.fillRect(area, gradient);
}

void paintHeader(QPainter& painter, const QRectF& area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, QColor(14, 74, 158));
    gradient.setColorAt(1, Palette::navyDark);
    painter.fillRect(area, gradient);
    // A faint sheen across the right half keeps the band from looking flat.
    QRadialGradient sheen(area.right() - area.width() * 0.2, area.top(), area.width() * 0.5);
    // The alpha falls from 36 to 0, so the sheen only lightens and fades out at its rim.
    sheen.setColorAt(0, QColor(255, 255, 255, 36));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(area, sheen);
}

void paintSpectrum(QPainter& painter, const QRectF& area)
{
    QLinearGradient gradient(area.topLeft(), area.topRight());
    const QColor stops[] = {{120, 40, 170}, {40, 80, 220},  {20, 170, 210}, {40, 180, 80},
                            {235, 220, 40}, {245, 140, 30}, {215, 40, 40}};
    const int count = static_cast<int>(std::size(stops));
    for (int i = 0; i < count; ++i)
        gradient.setColorAt(static_cast<double>(i) / (count - 1), stops[i]);
    painter.fillRect(area, gradient);
}

void paintPanel(QPainter& painter, const QRectF& area, qreal radius)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 20, 60, 22));
    // The translucent copy drawn first and 2 px lower shows only as a lip below the white panel
    // drawn over it.
    painter.drawRoundedRect(area.translated(0, 2), radius, radius);
    painter.setPen(QPen(QColor(184, 194, 206), 1));
    painter.setBrush(Qt::white);
    // Insetting by half a pixel puts the 1-px border on pixel centres inside the area, so it stays
    // sharp instead of smearing over two pixels.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

namespace
{
// Maps a design grid of the given size onto the box, keeping the aspect ratio.
void enterGrid(QPainter& painter, const QRectF& box, qreal gridWidth, qreal gridHeight)
{
    // The smaller ratio wins so the whole grid fits; a 200 x 90 box with a 100 x 90 grid gives
    // scale 1, leaving 50 px free on each side.
    const qreal scale = std::min(box.width() / gridWidth, box.height() / gridHeight);
    // Transforms apply to points in reverse order, so grid point (gridWidth/2, gridHeight/2) lands
    // on the box centre.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-gridWidth / 2, -gridHeight / 2);
}

void drawShadow(QPainter& painter, QPointF centre, qreal rx, qreal ry)
{
    // The gradient is circular with radius rx; the scale below squashes it vertically by ry/rx
    // about the centre, so it becomes an ellipse rx wide and ry tall (66 by 7 gives a factor near
    // 0.11).
    QRadialGradient shadow(centre, rx);
    shadow.setColorAt(0, QColor(0, 0, 0, 60));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    painter.translate(centre);
    painter.scale(1, ry / rx);
    painter.translate(-centre);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(centre, rx, rx);
    painter.restore();
}

QPen glyphPen(QColor colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
} // namespace

void drawPlayGlyph(QPainter& painter, const QRectF& box, QColor colour)
{
    // The triangle is 56% of the box height and 90% as wide as it is tall, and it is moved right
    // by 8% of its height.
    const qreal h = box.height() * 0.56;
    const qreal w = h * 0.9;
    const QPointF c = box.center() + QPointF(h * 0.08, 0);
    QPainterPath triangle;
    triangle.moveTo(c + QPointF(-w / 2, -h / 2));
    triangle.lineTo(c + QPointF(w / 2, 0));
    triangle.lineTo(c + QPointF(-w / 2, h / 2));
    triangle.closeSubpath();
    painter.save();
    // The round-joined outline, 6% of the box height, rounds the corners and widens the triangle
    // by half that width on every side.
    painter.setPen(glyphPen(colour, box.height() * 0.06));
    painter.setBrush(colour);
    painter.drawPath(triangle);
    painter.restore();
}

void drawQuestionGlyph(QPainter& painter, const QRectF& box, QColor colour)
{
    painter.save();
    painter.setPen(colour);
    // The pixel size is truncated to an int; a 40-px box gives a 28-px font.
    painter.setFont(uiFont(static_cast<int>(box.height() * 0.72), true));
    // Moving the text box down by 2% of its height lowers the question mark slightly within the
    // box.
    painter.drawText(box.translated(0, box.height() * 0.02), Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
}

void drawArrowGlyph(QPainter& painter, const QRectF& box, QColor colour)
{
    const qreal s = box.height() * 0.5;
    const QPointF c = box.center();
    QPainterPath arrow;
    // The shaft stops at 0.5s, just short of the tip at 0.55s, so its round cap sits inside the
    // head.
    arrow.moveTo(c + QPointF(-s * 0.55, 0));
    arrow.lineTo(c + QPointF(s * 0.5, 0));
    // moveTo starts a second subpath, so the shaft and the head are separate open strokes.
    arrow.moveTo(c + QPointF(s * 0.08, -s * 0.45));
    arrow.lineTo(c + QPointF(s * 0.55, 0));
    arrow.lineTo(c + QPointF(s * 0.08, s * 0.45));
    painter.save();
    painter.setPen(glyphPen(colour, box.height() * 0.11));
    // Without NoBrush the path fill would close the open head and fill it as a triangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    painter.restore();
}

void drawCheckGlyph(QPainter& painter, const QRectF& box, QColor colour)
{
    const qreal s = box.height() * 0.5;
    const QPointF c = box.center();
    // A short stroke down and right, then a longer one up and right, with the corner slightly
    // below centre.
    const QPointF points[] = {c + QPointF(-s * 0.5, s * 0.02), c + QPointF(-s * 0.14, s * 0.38),
                              c + QPointF(s * 0.52, -s * 0.36)};
    painter.save();
    painter.setPen(glyphPen(colour, box.height() * 0.12));
    painter.drawPolyline(points, 3);
    painter.restore();
}

void drawCrossGlyph(QPainter& painter, const QRectF& box, QColor colour)
{
    // s is 0.2 of the height, so each diagonal spans 40% of the box height in both directions.
    const qreal s = box.height() * 0.2;
    const QPointF c = box.center();
    painter.save();
    painter.setPen(glyphPen(colour, box.height() * 0.12));
    painter.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    painter.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
    painter.restore();
}

void drawWarningSign(QPainter& painter, const QRectF& box)
{
    painter.save();
    // The sign is designed on a 100 x 90 grid; all coordinates below, pen widths included, are
    // grid units.
    enterGrid(painter, box, 100, 90);
    QPainterPath triangle;
    triangle.moveTo(50, 6);
    triangle.lineTo(94, 84);
    triangle.lineTo(6, 84);
    triangle.closeSubpath();
    QLinearGradient fill(0, 6, 0, 84);
    fill.setColorAt(0, QColor(250, 196, 70));
    fill.setColorAt(1, Palette::amber);
    painter.setPen(QPen(QColor(176, 112, 10), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(triangle);
    // The exclamation stem and the dot share one dark colour drawn over the amber fill.
    painter.setPen(glyphPen(QColor(50, 40, 20), 9));
    painter.drawLine(QPointF(50, 34), QPointF(50, 58));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(50, 40, 20));
    painter.drawEllipse(QPointF(50, 72), 5, 5);
    painter.restore();
}

void drawMemoryChip(QPainter& painter, const QRectF& box)
{
    painter.save();
    enterGrid(painter, box, 100, 70);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(170, 176, 184));
    // Six pins at x = 19, 31.5, … 81.5, each 5 wide, so the last ends at 86.5 inside the body's
    // 10–90 span.
    for (int i = 0; i < 6; ++i)
    {
        const qreal x = 19 + i * 12.5;
        // The top pins (4–14) and bottom pins (56–66) overlap the body (12–58) by 2 units, and the
        // body drawn afterwards covers their inner ends.
        painter.drawRect(QRectF(x, 4, 5, 10));
        painter.drawRect(QRectF(x, 56, 5, 10));
    }
    QLinearGradient body(0, 12, 0, 58);
    body.setColorAt(0, QColor(64, 70, 80));
    body.setColorAt(1, QColor(30, 34, 40));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(10, 12, 80, 46), 5, 5);
    painter.setBrush(QColor(90, 98, 110));
    // A small dot near the body's top-left corner.
    painter.drawEllipse(QPointF(19, 21), 3, 3);
    painter.setPen(QColor(225, 230, 236));
    painter.setFont(uiFont(13, true));
    painter.drawText(QRectF(10, 12, 80, 46), Qt::AlignCenter, QStringLiteral("8 KB"));
    painter.restore();
}

void drawPro(QPainter& painter, const QRectF& box, bool glowingButton)
{
    painter.save();
    enterGrid(painter, box, 160, 120);
    // The base shadow comes first so everything else is painted over it.
    drawShadow(painter, QPointF(82, 100), 66, 7);

    painter.setPen(glyphPen(QColor(58, 64, 72), 4));
    QPainterPath cable;
    cable.moveTo(22, 76);
    // The cable leaves the base's left end and runs off the grid's left edge.
    cable.cubicTo(8, 80, 6, 98, 0, 106);
    painter.drawPath(cable);

    QLinearGradient plate(0, 78, 0, 94);
    plate.setColorAt(0, QColor(57, 66, 78));
    plate.setColorAt(1, QColor(28, 33, 40));
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate);
    painter.drawRoundedRect(QRectF(18, 78, 126, 16), 8, 8);

    // The measuring light at the front of the base.
    QRadialGradient light(QPointF(126, 94), 14);
    light.setColorAt(0, QColor(150, 210, 255, 230));
    light.setColorAt(1, QColor(150, 210, 255, 0));
    painter.setBrush(light);
    // The light uses a gradient of radius 14 but an ellipse only 4 tall, so it fades fully
    // sideways and is cut off top and bottom.
    painter.drawEllipse(QPointF(126, 94), 14, 4);

    // The body outline runs along the base at y = 82, up the right side, over the top near y = 30
    // and back down the left side.
    QPainterPath body;
    body.moveTo(20, 82);
    body.lineTo(138, 82);
    body.cubicTo(150, 82, 154, 66, 146, 56);
    body.cubicTo(136, 38, 104, 28, 72, 30);
    body.cubicTo(42, 32, 22, 44, 18, 60);
    body.cubicTo(16, 70, 15, 82, 20, 82);
    QLinearGradient shell(0, 28, 0, 82);
    shell.setColorAt(0, QColor(252, 253, 254));
    shell.setColorAt(1, QColor(190, 199, 210));
    painter.setBrush(shell);
    painter.setPen(QPen(QColor(128, 139, 152), 1.2));
    painter.drawPath(body);

    // The inner save limits the body clip to the stripe; the glow drawn later reaches above the
    // body and would otherwise be cut.
    painter.save();
    painter.setClipPath(body);
    QLinearGradient stripe(0, 62, 0, 72);
    stripe.setColorAt(0, Palette::blue);
    stripe.setColorAt(1, Palette::navy);
    // A rectangle the full grid width, clipped to the body, gives a band that follows the body's
    // curved sides.
    painter.fillRect(QRectF(0, 62, 160, 10), stripe);
    painter.restore();
    painter.setPen(Qt::white);
    painter.setFont(uiFont(8, true));
    painter.drawText(QRectF(30, 62, 60, 10), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vistra"));

    if (glowingButton)
    {
        // The glow is painted before the button, so it shows as a halo behind it.
        QRadialGradient glow(QPointF(88, 30), 26);
        glow.setColorAt(0, QColor(92, 170, 240, 200));
        glow.setColorAt(1, QColor(92, 170, 240, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(88, 30), 26, 26);
    }
    QLinearGradient button(0, 26, 0, 36);
    button.setColorAt(0, glowingButton ? Palette::sky : Palette::blue);
    button.setColorAt(1, Palette::navyDark);
    painter.setBrush(button);
    painter.setPen(QPen(Palette::navyDark, 0.8));
    // The button ellipse spans y 27–36, matching the 26–36 gradient so the colour change fills its
    // height.
    painter.drawEllipse(QPointF(88, 31.5), 13, 4.5);
    painter.restore();
}

namespace
{
// Front view on a 120 x 160 grid: the holder ring with the instrument's optics in the middle and
// the strap running up over the screen's top edge, optionally ending in its counterweight.
void drawFrontView(QPainter& painter, bool withCounterweight)
{
    // The holder ring, optics and shadow are all positioned relative to this point.
    const QPointF centre(60, 104);
    QLinearGradient strap(52, 0, 68, 0);
    strap.setColorAt(0, QColor(54, 60, 68));
    strap.setColorAt(0.5, QColor(84, 92, 104));
    strap.setColorAt(1, QColor(54, 60, 68));
    painter.setPen(Qt::NoPen);
    painter.setBrush(strap);
    // With the counterweight the strap starts at y = 20, so its top is hidden under the weight (y
    // 2–24); otherwise it runs up to the grid's top edge.
    painter.drawRect(QRectF(53, withCounterweight ? 20 : 0, 14, 50));
    painter.setBrush(QColor(150, 158, 170));
    painter.drawRoundedRect(QRectF(49, 40, 22, 8), 2, 2);
    if (withCounterweight)
    {
        QLinearGradient weight(0, 2, 0, 24);
        weight.setColorAt(0, QColor(110, 120, 134));
        weight.setColorAt(1, QColor(50, 56, 64));
        painter.setBrush(weight);
        painter.drawRoundedRect(QRectF(38, 2, 44, 22), 5, 5);
    }

    // ry/rx is 50/52, so this shadow is almost round and sits 5 units below the ring's centre.
    drawShadow(painter, centre + QPointF(0, 5), 52, 50);
    QRadialGradient ring(centre + QPointF(-14, -16), 62);
    ring.setColorAt(0, QColor(250, 252, 254));
    ring.setColorAt(1, QColor(190, 200, 212));
    painter.setBrush(ring);
    painter.setPen(QPen(QColor(130, 142, 156), 1.2));
    painter.drawEllipse(centre, 46, 46);
    // Angles 90, 210 and 330 degrees; with y pointing down, 90 degrees puts the first cup directly
    // below the centre, at (60, 140).
    for (int i = 0; i < 3; ++i)
    {
        const qreal angle = (90 + i * 120) * 3.14159265358979 / 180;
        const QPointF cup = centre + QPointF(36 * std::cos(angle), 36 * std::sin(angle));
        painter.setBrush(QColor(214, 222, 232));
        painter.setPen(QPen(QColor(160, 170, 184), 0.8));
        painter.drawEllipse(cup, 5.5, 5.5);
    }
    QRadialGradient housing(centre + QPointF(-8, -10), 36);
    housing.setColorAt(0, QColor(84, 94, 108));
    housing.setColorAt(1, QColor(26, 30, 36));
    painter.setBrush(housing);
    painter.setPen(QPen(Palette::navy, 3));
    painter.drawEllipse(centre, 28, 28);
    QRadialGradient lens(centre + QPointF(-3, -3), 12);
    lens.setColorAt(0, QColor(120, 190, 250));
    lens.setColorAt(0.5, QColor(20, 60, 110));
    lens.setColorAt(1, QColor(6, 10, 18));
    painter.setBrush(lens);
    painter.setPen(QPen(QColor(150, 160, 172), 1.5));
    painter.drawEllipse(centre, 10, 10);
    painter.setPen(Qt::white);
    painter.setFont(uiFont(7, true));
    painter.drawText(QRectF(centre.x() - 28, centre.y() + 13, 56, 10), Qt::AlignCenter,
                     QStringLiteral("Vistra"));
}
} // namespace

// drawMonitor and drawInstrumentOnScreen differ only in the counterweight; both use a portrait 120
// x 160 grid.
void drawMonitor(QPainter& painter, const QRectF& box)
{
    painter.save();
    enterGrid(painter, box, 120, 160);
    drawFrontView(painter, true);
    painter.restore();
}

void drawInstrumentOnScreen(QPainter& painter, const QRectF& box)
{
    painter.save();
    enterGrid(painter, box, 120, 160);
    drawFrontView(painter, false);
    painter.restore();
}

void drawDisplay(QPainter& painter, const QRectF& box)
{
    painter.save();
    enterGrid(painter, box, 160, 120);
    // The display uses a landscape 160 x 120 grid, with its shadow just below the cylinder's lower
    // rim.
    drawShadow(painter, QPointF(80, 98), 60, 8);

    painter.setPen(glyphPen(QColor(58, 64, 72), 4));
    QPainterPath cable;
    cable.moveTo(126, 72);
    cable.cubicTo(144, 76, 150, 90, 160, 96);
    painter.drawPath(cable);

    QLinearGradient side(30, 0, 130, 0);
    side.setColorAt(0, QColor(40, 46, 54));
    side.setColorAt(0.45, QColor(88, 98, 112));
    side.setColorAt(1, QColor(36, 42, 50));
    QPainterPath cylinder;
    cylinder.moveTo(30, 56);
    cylinder.lineTo(30, 78);
    // Qt measures arcs counter-clockwise on screen, so sweeping 180 degrees from 180 traces the
    // lower half of the rim ellipse from (30, 78) to (130, 78).
    cylinder.arcTo(QRectF(30, 60, 100, 36), 180, 180);
    cylinder.lineTo(130, 56);
    cylinder.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(side);
    painter.drawPath(cylinder);

    QLinearGradient top(0, 38, 0, 74);
    top.setColorAt(0, QColor(248, 250, 252));
    top.setColorAt(1, QColor(196, 205, 216));
    painter.setBrush(top);
    painter.setPen(QPen(QColor(130, 142, 156), 1));
    // The lid ellipse spans y 38–74 and is centred on y = 56, the height of the side's straight
    // top edge, so the lid covers that edge.
    painter.drawEllipse(QRectF(30, 38, 100, 36));
    painter.setPen(QPen(Palette::navy, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(42, 43, 76, 26));
    painter.setPen(Palette::navy);
    painter.setFont(uiFont(9, true));
    painter.drawText(QRectF(42, 43, 76, 26), Qt::AlignCenter, QStringLiteral("Vistra"));
    painter.restore();
}

void drawTrax(QPainter& painter, const QRectF& box)
{
    painter.save();
    enterGrid(painter, box, 160, 120);
    drawShadow(painter, QPointF(80, 106), 78, 7);

    // The plate is a trapezoid, wider at its front edge (y = 98) than at its back (y = 62).
    const QPointF plateTop[] = {{6, 98}, {154, 98}, {136, 62}, {24, 62}};
    QLinearGradient face(0, 62, 0, 98);
    face.setColorAt(0, QColor(238, 241, 244));
    face.setColorAt(1, QColor(208, 215, 224));
    painter.setPen(QPen(QColor(140, 150, 162), 1));
    painter.setBrush(face);
    painter.drawPolygon(plateTop, 4);
    painter.setBrush(QColor(122, 134, 148));
    // A darker 6-unit strip under the front edge gives the plate visible thickness.
    painter.drawRect(QRectF(6, 98, 148, 6));

    const QPointF whiteBase[] = {{14, 94}, {50, 94}, {52, 84}, {19, 84}};
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(176, 186, 198), 1));
    painter.drawPolygon(whiteBase, 4);

    QLinearGradient post(0, 0, 10, 0);
    post.setColorAt(0, QColor(150, 160, 172));
    post.setColorAt(1, QColor(96, 106, 120));
    painter.setPen(Qt::NoPen);
    painter.setBrush(post);
    painter.drawRect(QRectF(26, 30, 9, 36));
    painter.drawRect(QRectF(125, 30, 9, 36));
    QLinearGradient rail(0, 24, 0, 36);
    rail.setColorAt(0, Palette::blue);
    rail.setColorAt(1, Palette::navyDark);
    painter.setBrush(rail);
    painter.drawRoundedRect(QRectF(22, 24, 116, 11), 3, 3);
    painter.setBrush(QColor(40, 46, 54));
    painter.drawRoundedRect(QRectF(64, 20, 32, 18), 3, 3);
    // The nested call sets up its own 160 x 120 grid: scale min(58/160, 42/120) = 0.35 gives a 56
    // x 42 drawing centred in that box, in outer-grid units.
    drawPro(painter, QRectF(52, 30, 58, 42));

    painter.setBrush(QColor(44, 50, 58));
    painter.setPen(QPen(QColor(20, 24, 30), 1));
    // The knob has radius 9; the eight ticks below are 45 degrees apart and run from radius 4 to
    // radius 8.
    painter.drawEllipse(QPointF(140, 48), 9, 9);
    painter.setPen(QPen(QColor(120, 130, 142), 1));
    for (int i = 0; i < 8; ++i)
    {
        const qreal angle = i * 3.14159265358979 / 4;
        painter.drawLine(QPointF(140 + 4 * std::cos(angle), 48 + 4 * std::sin(angle)),
                         QPointF(140 + 8 * std::cos(angle), 48 + 8 * std::sin(angle)));
    }
    painter.restore();
}

// Draws every picture of the program's Resources folder. Window backgrounds have exactly the
// size of their window; the picture buttons and the result pictures are cut from the background
// they sit on, so they blend in without transparency.
//
// Usage: picturegen <output folder>   (with QT_QPA_PLATFORM=offscreen on a headless machine)

#include "painting.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace
{
using Glyph = std::function<void(QPainter&, const QRectF&, QColor)>;

// Each button picture is drawn once per state; buttonStates pairs every state with the suffix of
// its file name, so main writes four files per button, e.g. buttonStartUp.png …
// buttonStartDisabled.png.
enum class ButtonState
{
    Up,
    Over,
    Down,
    Disabled
};

const struct
{
    ButtonState state;
    const char* suffix;
} buttonStates[] = {{ButtonState::Up, "Up"},
                    {ButtonState::Over, "Over"},
                    {ButtonState::Down, "Down"},
                    {ButtonState::Disabled, "Disabled"}};

// Geometry of the main window's children that sit on pictures.
const QRect startButtonRect(71, 22, 46, 60);
// All button and result rectangles are in the coordinates of the background they are cut from. The
// support button's rectangle ends at y 420 + 67 = 487, below the window's 482 rows, which is why
// that background is drawn 8 rows taller.
const QRect helpButtonRect(124, 22, 46, 60);
const QRect supportButtonRect(661, 420, 73, 67);
const QRect resultRect(18, 98, 53, 55);
// Cut from the emission background (836 × 582), not the main one: it spans x 637–703 and y
// 489–549, so it fits inside that window.
const QRect continueButtonRect(637, 489, 66, 60);

const QSize mainWindowSize(736, 482);
const QSize emissionWindowSize(836, 582);
const QSize serviceWindowSize(736, 408);

// Set once in main before the first save; save builds every output path from it.
QString outputFolder;

// Converting to ARGB32 first means formats without alpha report 255 for every pixel. The scan
// stops at the first pixel below 255, and an image with no pixels counts as opaque.
bool isOpaque(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return false;
    return true;
}

// Opaque pictures are written without an alpha channel.
void save(const QImage& image, const QString& name)
{
    const QString path = outputFolder + QLatin1Char('/') + name;
    const QImage stored = isOpaque(image) ? image.convertToFormat(QImage::Format_RGB32) : image;
    // The first picture that cannot be written ends the program with status 1, so the pictures
    // after it are not written; a wrong argument count gives 2 instead.
    if (!stored.save(path, "PNG"))
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The main window's background, drawn a few rows taller than the window so that the support
// button, which hangs over the window's lower edge, can be cut from it as well.
QImage mainWindowBackground()
{
    // The canvas is 736 × 490. Body, header (rows 0–91) and spectrum stripe (rows 92–94) are
    // painted in that order, so each covers the one before; only the body reaches down to row 482.
    QImage image = canvas(mainWindowSize + QSize(0, 8), Palette::bodyBottom);
    QPainter p(&image);
    prepare(p);
    paintBody(p, QRectF(QPointF(0, 0), mainWindowSize));
    paintHeader(p, QRectF(0, 0, mainWindowSize.width(), 92));
    paintSpectrum(p, QRectF(0, 92, mainWindowSize.width(), 3));

    p.setPen(Qt::white);
    p.setFont(uiFont(28, true));
    // The text box runs from x 300 to 712, so right alignment leaves the title 24 px from the
    // window's right edge.
    p.drawText(QRectF(300, 26, 412, 36), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("k7 Diagnostics"));
    p.setPen(QColor(176, 204, 238));
    p.setFont(uiFont(12));
    p.drawText(
        QRectF(300, 62, 412, 18), Qt::AlignRight | Qt::AlignVCenter,
        QStringLiteral("Vistra Pro  \u00b7  Vistra Monitor  \u00b7  Vistra Display  \u00b7  Vistra Trax"));

    // The log panel: a dark title band over the log view.
    const QRectF panel(72, 104, 586, 294);
    // The soft shadow is drawn first, 2 px wider on each side and 4 px lower. The panel fill and
    // the title band are then clipped to the rounded shape so the band's corners follow the
    // panel's, and the clip is dropped again before the outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 20, 60, 26));
    p.drawRoundedRect(panel.adjusted(-2, 0, 2, 4), 6, 6);
    QPainterPath panelShape;
    panelShape.addRoundedRect(panel, 5, 5);
    p.save();
    p.setClipPath(panelShape);
    p.fillRect(panel, Palette::textBox);
    QLinearGradient band(0, 104, 0, 140);
    band.setColorAt(0, Palette::blue);
    band.setColorAt(1, Palette::navy);
    p.fillRect(QRectF(72, 104, 586, 38), band);
    p.restore();
    p.setPen(QPen(QColor(150, 162, 178), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel.adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);

    // The progress area below, set off by an engraved line.
    p.setPen(QPen(QColor(188, 196, 206), 1));
    // The dark line and the white line one row below it make the engraved edge. The .5 offsets
    // centre each 1 px pen on a single pixel row.
    p.drawLine(QPointF(16, 414.5), QPointF(650, 414.5));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawLine(QPointF(16, 415.5), QPointF(650, 415.5));
    return image;
}

// A round picture button, cut from its background. On a dark background it is a light ring
// with a white glyph; on a light one a filled blue disc.
QImage roundButton(const QImage& background, const QRect& rect, ButtonState state, const Glyph& glyph,
                   bool onDark)
{
    // Working on a copy of the background's pixels makes the picture identical to what lies under
    // the button, and the painter's origin becomes the rectangle's top left corner.
    QImage image = background.copy(rect);
    QPainter p(&image);
    prepare(p);
    // Example: the start button is 46 × 60, so radius = 46 / 2 − 4 = 19 and centre = (23, 30). The
    // hover glow of radius 23 then just touches the picture's left and right edges.
    const qreal radius = std::min(rect.width(), rect.height()) / 2.0 - 4;
    const QPointF centre(rect.width() / 2.0, rect.height() / 2.0);
    const bool down = state == ButtonState::Down;
    // Only the pressed state moves the disc, its sheen and the glyph 1 px right and down. The
    // hover glow is never shifted, since it is drawn only for Over.
    const QPointF shift = down ? QPointF(1, 1) : QPointF(0, 0);

    // The glow is painted before the disc so the disc covers its inner part. It is opaque from
    // 0.75 of radius + 4 and fades out at the edge.
    if (state == ButtonState::Over)
    {
        QRadialGradient glow(centre, radius + 4);
        glow.setColorAt(0.75, QColor(120, 190, 255, 140));
        glow.setColorAt(1, QColor(120, 190, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, radius + 4, radius + 4);
    }

    QLinearGradient fill(0, centre.y() - radius, 0, centre.y() + radius);
    QColor ring;
    QColor glyphColour = Qt::white;
    // Only Disabled changes the glyph colour. Over and Down use the same colours on dark and light
    // backgrounds, while Up and Disabled differ between the two.
    switch (state)
    {
    case ButtonState::Up:
        fill.setColorAt(0, onDark ? QColor(255, 255, 255, 60) : Palette::blue);
        fill.setColorAt(1, onDark ? QColor(255, 255, 255, 14) : Palette::navy);
        ring = onDark ? QColor(255, 255, 255, 200) : Palette::navyDark;
        break;
    case ButtonState::Over:
        fill.setColorAt(0, Palette::sky);
        fill.setColorAt(1, Palette::blue);
        ring = Qt::white;
        break;
    case ButtonState::Down:
        fill.setColorAt(0, Palette::navyDark);
        fill.setColorAt(1, Palette::navy);
        ring = Palette::sky;
        break;
    case ButtonState::Disabled:
        fill.setColorAt(0, onDark ? QColor(255, 255, 255, 22) : QColor(204, 209, 216));
        fill.setColorAt(1, onDark ? QColor(255, 255, 255, 8) : QColor(186, 192, 200));
        ring = onDark ? QColor(255, 255, 255, 70) : QColor(168, 176, 186);
        glyphColour = onDark ? QColor(255, 255, 255, 80) : QColor(238, 240, 243);
        break;
    }
    p.setBrush(fill);
    p.setPen(QPen(ring, 1.6));
    p.drawEllipse(centre + shift, radius, radius);
    // The sheen is an ellipse raised by 0.35 of the radius, 0.78 × 0.55 radii in size, and fainter
    // when pressed. Disabled buttons have none.
    if (state != ButtonState::Disabled)
    {
        // Highlight on the upper half, as on a lens.
        QLinearGradient sheen(0, centre.y() - radius, 0, centre.y());
        sheen.setColorAt(0, QColor(255, 255, 255, down ? 30 : 70));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawEllipse(centre + shift + QPointF(0, -radius * 0.35), radius * 0.78, radius * 0.55);
    }
    // The glyph gets the disc's bounding square, shifted with it, and the colour chosen above, so
    // each glyph function scales to any button size.
    const QRectF glyphBox(centre.x() - radius + shift.x(), centre.y() - radius + shift.y(), 2 * radius,
                          2 * radius);
    glyph(p, glyphBox, glyphColour);
    return image;
}

// The maker's badge that opens the logo page: "k7" on a blue tile over the spectrum stripe.
QImage logoButton(const QImage& background, ButtonState state)
{
    // The picture is 73 × 67, so the 54 px tile at x 9.5 is centred horizontally: (73 − 54) / 2 =
    // 9.5.
    QImage image = background.copy(supportButtonRect);
    QPainter p(&image);
    prepare(p);
    const QPointF shift = state == ButtonState::Down ? QPointF(1, 1) : QPointF(0, 0);
    const QRectF tile = QRectF(9.5, 7, 54, 48).translated(shift);

    p.setPen(Qt::NoPen);
    // The shadow is darker on hover. When pressed it is offset 1 px below the tile, which has
    // itself moved 1 px down, so it stays in the same place as the Up state's 2 px offset.
    p.setBrush(QColor(0, 20, 60, state == ButtonState::Over ? 60 : 30));
    p.drawRoundedRect(tile.translated(0, state == ButtonState::Down ? 1 : 2), 8, 8);

    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    switch (state)
    {
    case ButtonState::Up:
        fill.setColorAt(0, Palette::blue);
        fill.setColorAt(1, Palette::navy);
        break;
    case ButtonState::Over:
        fill.setColorAt(0, Palette::sky);
        fill.setColorAt(1, Palette::blue);
        break;
    case ButtonState::Down:
        fill.setColorAt(0, Palette::navyDark);
        fill.setColorAt(1, Palette::navy);
        break;
    case ButtonState::Disabled:
        fill.setColorAt(0, QColor(196, 202, 210));
        fill.setColorAt(1, QColor(170, 178, 188));
        break;
    }
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    p.save();
    p.setClipPath(shape);
    p.fillRect(tile, fill);
    // The bottom 6 rows of the tile carry the spectrum, or a grey stripe when disabled. They are
    // still inside the clip, so the tile's rounded corners cut them too.
    if (state == ButtonState::Disabled)
        p.fillRect(QRectF(tile.left(), tile.bottom() - 6, tile.width(), 6), QColor(150, 158, 168));
    else
        paintSpectrum(p, QRectF(tile.left(), tile.bottom() - 6, tile.width(), 6));
    p.restore();
    p.setPen(state == ButtonState::Disabled ? QColor(236, 238, 241) : QColor(Qt::white));
    p.setFont(uiFont(26, true));
    // The text box excludes the 6 stripe rows so that "k7" is centred on the blue part.
    p.drawText(tile.adjusted(0, 0, 0, -6), Qt::AlignCenter, QStringLiteral("k7"));
    return image;
}

enum class Result
{
    InProgress,
    Pass,
    Fail
};

QImage resultPicture(const QImage& background, Result result)
{
    // resultRect is 53 × 55, so (26.5, 27.5) is its exact middle. A radius of 23 leaves 3.5 px at
    // each side and 4.5 px above and below, where the shadow, 1.5 px lower, shows.
    QImage image = background.copy(resultRect);
    QPainter p(&image);
    prepare(p);
    const QPointF centre(26.5, 27.5);
    const qreal radius = 23;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 20, 60, 30));
    p.drawEllipse(centre + QPointF(0, 1.5), radius, radius);

    if (result == Result::InProgress)
    {
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(176, 186, 198), 1));
        p.drawEllipse(centre, radius, radius);
        const QRectF arcBox(centre.x() - 16, centre.y() - 16, 32, 32);
        p.setPen(QPen(QColor(214, 222, 232), 5, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(arcBox);
        p.setPen(QPen(Palette::blue, 5, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree: the arc starts at the top (90°) and runs 250°
        // clockwise, leaving the grey ring under it visible over the other 110°.
        p.drawArc(arcBox, 90 * 16, -250 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::navy);
        // Three dots at x offsets −6.5, 0 and 6.5 sit inside the arc.
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(centre + QPointF(i * 6.5, 0), 2.2, 2.2);
        return image;
    }
    // Pass and fail share one drawing: the gradient runs from the base colour lightened by 25 % to
    // it darkened by 15 %, and the rim is darkened by 40 %.
    const QColor base = result == Result::Pass ? Palette::pass : Palette::fail;
    QLinearGradient fill(0, centre.y() - radius, 0, centre.y() + radius);
    fill.setColorAt(0, base.lighter(125));
    fill.setColorAt(1, base.darker(115));
    p.setBrush(fill);
    p.setPen(QPen(base.darker(140), 1));
    p.drawEllipse(centre, radius, radius);
    const QRectF glyphBox(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    if (result == Result::Pass)
        drawCheckGlyph(p, glyphBox, Qt::white);
    else
        drawCrossGlyph(p, glyphBox, Qt::white);
    return image;
}

QImage aboutPicture()
{
    QImage image = canvas(QSize(395, 391), Palette::navyDark);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, 0, 0, 391);
    fill.setColorAt(0, QColor(16, 78, 162));
    fill.setColorAt(1, QColor(0, 26, 70));
    p.fillRect(image.rect(), fill);
    // A white glow centred on the top edge at x 300, fading out over 320 px, lightens the upper
    // right of the vertical gradient.
    QRadialGradient sheen(300, 0, 320);
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), sheen);

    p.setPen(Qt::white);
    p.setFont(uiFont(32, true));
    p.drawText(QRectF(0, 22, 395, 44), Qt::AlignCenter, QStringLiteral("k7 Diagnostics"));
    p.setPen(QColor(176, 204, 238));
    p.setFont(uiFont(13));
    p.drawText(QRectF(0, 66, 395, 22), Qt::AlignCenter, QStringLiteral("for the Vistra instrument family"));
    paintSpectrum(p, QRectF(40, 98, 315, 3));

    struct Tile
    {
        QRectF area;
        const char* name;
        std::function<void(QPainter&, const QRectF&)> draw;
    };
    // The tiles form a 2 × 2 grid of 166 × 108: the columns start at 26 and 203 (an 11 px gap) and
    // the rows at 116 and 234 (a 10 px gap).
    const Tile tiles[] = {
        {{26, 116, 166, 108}, "Vistra Pro", [](QPainter& q, const QRectF& b) { drawPro(q, b); }},
        {{203, 116, 166, 108}, "Vistra Monitor", [](QPainter& q, const QRectF& b) { drawMonitor(q, b); }},
        {{26, 234, 166, 108}, "Vistra Display", [](QPainter& q, const QRectF& b) { drawDisplay(q, b); }},
        {{203, 234, 166, 108}, "Vistra Trax", [](QPainter& q, const QRectF& b) { drawTrax(q, b); }},
    };
    for (const Tile& tile : tiles)
    {
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(tile.area, 8, 8);
        // The drawing keeps 12 px from each side and fills rows 6–82 of the tile. The name below
        // takes rows 84–102, inside the tile's 108.
        tile.draw(p, QRectF(tile.area.left() + 12, tile.area.top() + 6, tile.area.width() - 24, 76));
        p.setPen(QColor(226, 236, 248));
        p.setFont(uiFont(12, true));
        p.drawText(QRectF(tile.area.left(), tile.area.top() + 84, tile.area.width(), 18), Qt::AlignCenter,
                   QString::fromLatin1(tile.name));
    }
    // The lower left stays plain: the program writes its version there in white.
    return image;
}

QImage deviceButtonTestPicture()
{
    QImage image = canvas(QSize(294, 88), Qt::white);
    QPainter p(&image);
    prepare(p);
    paintBody(p, QRectF(0, 0, 86, 88));
    p.setPen(QPen(QColor(196, 204, 214), 1));
    // The .5 puts the 1 px separator on the single pixel column 86, just right of the 86 px
    // painted body.
    p.drawLine(QPointF(86.5, 0), QPointF(86.5, 88));
    const QRectF box(2, 10, 84, 70);
    drawPro(p, box, true);
    // Where the button sits in that box: the instrument's grid is 160 x 120, scaled by 0.525.
    const QPointF button(box.center().x() + (88 - 80) * 0.525, box.center().y() + (31 - 60) * 0.525);
    // The button point works out to about (48.2, 29.8) from the box centre (44, 45). The arrow's
    // shaft runs from 20 to 6 px above it, and two strokes from ±4 px at 10 px above meet at its
    // tip.
    p.setPen(QPen(Palette::navy, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(button + QPointF(0, -20), button + QPointF(0, -6));
    p.drawLine(button + QPointF(-4, -10), button + QPointF(0, -6));
    p.drawLine(button + QPointF(4, -10), button + QPointF(0, -6));
    return image;
}

QImage emissionBackground()
{
    QImage image = canvas(emissionWindowSize, QColor(48, 51, 56));
    QPainter p(&image);
    prepare(p);
    // A dark neutral surround keeps stray light off the patch the instrument measures.
    QLinearGradient fill(0, 0, 0, emissionWindowSize.height());
    fill.setColorAt(0, QColor(56, 59, 64));
    fill.setColorAt(1, QColor(38, 40, 44));
    p.fillRect(image.rect(), fill);
    p.setPen(QPen(QColor(112, 118, 126), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // The rectangle starts at y −1, so its top edge falls outside the image and only three sides
    // of the dashed frame show.
    p.drawRect(QRectF(275.5, -1, 247, 338.5));

    // How to place the instrument: a monitor with the holder hanging on its patch.
    const QRectF bezel(80, 356, 240, 154);
    // The bezel's screen is inset 8 px, with 16 px at the bottom. The white square must be painted
    // before the instrument, which is drawn over it last.
    p.setPen(QPen(QColor(16, 18, 22), 1));
    p.setBrush(QColor(26, 28, 32));
    p.drawRoundedRect(bezel, 6, 6);
    p.setBrush(QColor(70, 74, 82));
    p.drawRect(bezel.adjusted(8, 8, -8, -16));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(162, 388, 76, 76));
    QLinearGradient stand(0, 510, 0, 544);
    stand.setColorAt(0, QColor(30, 32, 36));
    stand.setColorAt(1, QColor(70, 74, 80));
    p.setBrush(stand);
    p.drawRect(QRectF(186, 510, 28, 24));
    p.drawRoundedRect(QRectF(136, 532, 128, 10), 4, 4);
    drawInstrumentOnScreen(p, QRectF(160, 356, 80, 106.7));

    // The stripe is inset 12 px from the panel's sides (561 = 549 + 12, 222 = 246 − 24) and sits 6
    // px below its top.
    paintPanel(p, QRectF(549, 329, 246, 236), 10);
    paintSpectrum(p, QRectF(561, 335, 222, 3));
    return image;
}

QImage emissionDevicePicture()
{
    QImage image = canvas(QSize(240, 334), QColor(48, 51, 56));
    QPainter p(&image);
    prepare(p);
    // The glow, centred at (120, 208), is painted before the instrument, which takes the top 320
    // of the 334 rows.
    QRadialGradient glow(QPointF(120, 208), 130);
    glow.setColorAt(0, QColor(255, 255, 255, 200));
    glow.setColorAt(0.6, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);
    drawInstrumentOnScreen(p, QRectF(0, 0, 240, 320));
    return image;
}

// The two service windows share one frame: header, a white panel for the texts with a picture
// at its left, and a footer for the buttons.
QImage serviceWindow(const QString& wordmark, const QRectF& panel,
                     const std::function<void(QPainter&)>& illustrate)
{
    // The header here is 38 rows with a 2-row stripe, not the main window's 92 and 3. The
    // wordmark's box ends at x 716, 20 px from the right edge.
    QImage image = canvas(serviceWindowSize, Palette::bodyBottom);
    QPainter p(&image);
    prepare(p);
    paintBody(p, image.rect());
    paintHeader(p, QRectF(0, 0, serviceWindowSize.width(), 38));
    paintSpectrum(p, QRectF(0, 38, serviceWindowSize.width(), 2));
    p.setPen(Qt::white);
    p.setFont(uiFont(17, true));
    p.drawText(QRectF(20, 0, 696, 38), Qt::AlignRight | Qt::AlignVCenter, wordmark);
    paintPanel(p, panel);
    // The illustration is drawn after the panel so it sits on top of it; the lambdas use window
    // coordinates, not panel ones.
    illustrate(p);
    p.setPen(QPen(QColor(188, 196, 206), 1));
    // The same engraved edge as in the main window, set off above the footer.
    p.drawLine(QPointF(20, 318.5), QPointF(716, 318.5));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawLine(QPointF(20, 319.5), QPointF(716, 319.5));
    return image;
}

QImage devicePicture(const std::function<void(QPainter&, const QRectF&)>& draw)
{
    QImage image = canvas(QSize(200, 150));
    QPainter p(&image);
    prepare(p);
    // Every device picture gets a 4 px margin on the 200 × 150 canvas.
    draw(p, QRectF(4, 4, 192, 142));
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    // The application object is made before anything else because fonts and text painting need a
    // GUI application. It is made even when the argument count is wrong.
    QGuiApplication application(argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: picturegen <output folder>\n");
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    // mkpath also makes missing parent folders; its result is not checked, so a folder that cannot
    // be made shows up as save's write error.
    QDir().mkpath(outputFolder);

    const QImage main = mainWindowBackground();
    // Only the saved background is cropped back to 736 × 482. The buttons and result pictures
    // below are cut from the uncropped, taller image.
    save(main.copy(QRect(QPoint(0, 0), mainWindowSize)), QStringLiteral("MainWindowWin.png"));
    const QImage emission = emissionBackground();
    save(emission, QStringLiteral("EmissionMeasure.png"));

    // Start and help sit on the main window's dark header, so they use the ring style. Continue
    // sits on the emission window, whose background rectangle is drawn in the light style.
    for (const auto& [state, suffix] : buttonStates)
    {
        const QString tail = QLatin1String(suffix) + QStringLiteral(".png");
        save(roundButton(main, startButtonRect, state, drawPlayGlyph, true),
             QStringLiteral("buttonStart") + tail);
        save(roundButton(main, helpButtonRect, state, drawQuestionGlyph, true),
             QStringLiteral("buttonHelp") + tail);
        save(logoButton(main, state), QStringLiteral("buttonSupport") + tail);
        save(roundButton(emission, continueButtonRect, state, drawArrowGlyph, false),
             QStringLiteral("buttonContinue") + tail);
    }

    // All three result states are cut from the same spot of the main background, so they can
    // replace each other in place.
    save(resultPicture(main, Result::InProgress), QStringLiteral("TestInProgress.png"));
    save(resultPicture(main, Result::Pass), QStringLiteral("TestPass.png"));
    save(resultPicture(main, Result::Fail), QStringLiteral("TestFail.png"));

    save(aboutPicture(), QStringLiteral("About.png"));
    save(deviceButtonTestPicture(), QStringLiteral("DeviceButtonTest.png"));
    save(emissionDevicePicture(), QStringLiteral("EmissionMeasureDevice.png"));

    save(serviceWindow(QStringLiteral("Vistra Trax"), QRectF(80, 54, 584, 192),
                       [](QPainter& p) { drawTrax(p, QRectF(86, 104, 76, 64)); }),
         QStringLiteral("WhitebaseWindow.png"));
    save(serviceWindow(QStringLiteral("k7 Diagnostics"), QRectF(68, 46, 588, 258),
                       [](QPainter& p)
                       {
                           drawWarningSign(p, QRectF(84, 62, 60, 54));
                           drawMemoryChip(p, QRectF(86, 136, 56, 40));
                       }),
         QStringLiteral("RestoreWindow.png"));

    // drawPro is also called with a third argument elsewhere, so it is wrapped in a lambda to fit
    // the two-argument callback; the other device functions are passed directly.
    save(devicePicture([](QPainter& p, const QRectF& b) { drawPro(p, b); }), QStringLiteral("DevicePro.png"));
    save(devicePicture(drawMonitor), QStringLiteral("DeviceMonitor.png"));
    save(devicePicture(drawDisplay), QStringLiteral("DeviceDisplay.png"));
    save(devicePicture(drawTrax), QStringLiteral("DeviceTrax.png"));
    return 0;
}

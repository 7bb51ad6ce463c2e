// Drawing helpers shared by the program's pictures: colours, fonts, icons and the instruments.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace Palette
{
inline const QColor navy{0, 54, 136}; // the program's text colour
inline const QColor navyDark{0, 33, 86};
inline const QColor blue{32, 96, 176};
inline const QColor sky{92, 160, 222};
inline const QColor textBox{229, 229, 227}; // background of the log view
inline const QColor bodyTop{241, 243, 246};
inline const QColor bodyBottom{218, 223, 230};
inline const QColor steel{96, 108, 124};
inline const QColor pass{38, 150, 76};
inline const QColor fail{200, 48, 44};
inline const QColor amber{232, 160, 32};
} // namespace Palette

// A picture of the given size, filled with the colour (transparent by default).
QImage canvas(QSize size, QColor fill = Qt::transparent);

// DejaVu Sans at a pixel size.
QFont uiFont(int pixelSize, bool bold = false);

// Sets antialiased rendering with smooth pixmap transforms.
void prepare(QPainter& painter);

// The calm vertical gradient behind the windows' content.
void paintBody(QPainter& painter, const QRectF& area);

// The dark blue band that carries buttons and the product name.
void paintHeader(QPainter& painter, const QRectF& area);

// A thin visible-spectrum stripe, the family's signature.
void paintSpectrum(QPainter& painter, const QRectF& area);

// A white rounded panel with a soft border, for texts.
void paintPanel(QPainter& painter, const QRectF& area, qreal radius = 8);

// Glyphs, drawn in the given colour centred in the box.
void drawPlayGlyph(QPainter& painter, const QRectF& box, QColor colour);
void drawQuestionGlyph(QPainter& painter, const QRectF& box, QColor colour);
void drawArrowGlyph(QPainter& painter, const QRectF& box, QColor colour);
void drawCheckGlyph(QPainter& painter, const QRectF& box, QColor colour);
void drawCrossGlyph(QPainter& painter, const QRectF& box, QColor colour);
void drawWarningSign(QPainter& painter, const QRectF& box);
void drawMemoryChip(QPainter& painter, const QRectF& box);

// The instruments, each drawn to fit the box (designed on a 160 x 120 grid).
void drawPro(QPainter& painter, const QRectF& box, bool glowingButton = false);
void drawMonitor(QPainter& painter, const QRectF& box);
void drawDisplay(QPainter& painter, const QRectF& box);
void drawTrax(QPainter& painter, const QRectF& box);

// The monitor instrument seen from the front, hanging in its holder on a screen.
void drawInstrumentOnScreen(QPainter& painter, const QRectF& box);

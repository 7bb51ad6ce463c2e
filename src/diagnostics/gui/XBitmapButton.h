#pragma once
// A push button drawn entirely from four pictures of the resource folder, named after the button's
// object name: <name>Up.png, <name>Over.png, <name>Down.png and <name>Disabled.png. A picture is
// loaded when the button first shows it.

#include <QWidget>

class XBitmapButton : public QWidget
{
    Q_OBJECT

public:
    XBitmapButton(QWidget* parent, const char* name);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPicture(const char* state);
    void showResting();
};

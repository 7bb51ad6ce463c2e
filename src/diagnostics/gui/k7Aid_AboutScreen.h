#pragma once
// The about window: the program's picture with its version; a click anywhere closes it.

#include <QWidget>

class QGridLayout;

class k7Aid_AboutScreen : public QWidget
{
    Q_OBJECT

public:
    explicit k7Aid_AboutScreen(QWidget* parent = nullptr, const char* name = nullptr,
                               Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void polish();

private:
    QGridLayout* k7Aid_AboutScreenLayout;
};

#pragma once
// Shown while the button test waits for the instrument's button: a prompt and the polls done so far.

#include <QDialog>
#include <QStringList>

class QLabel;
class QProgressBar;

class k7Aid_ButtonDialog : public QDialog
{
    Q_OBJECT

public:
    explicit k7Aid_ButtonDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                Qt::WindowFlags flags = {});

    // The pictures the window shows, for decoding ahead of its showing.
    static QStringList pictureFiles();

    QLabel* textLabelDeviceButton;
    QProgressBar* progressBarButton;

public slots:
    // Shows progress of steps.
    virtual void updateProgress(int progress, int steps);

protected slots:
    virtual void languageChange();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The pictures; makes the dialog modal, so the main window takes no input while it is shown.
    void polish();
};

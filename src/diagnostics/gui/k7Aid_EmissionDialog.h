#pragma once
// The colour-patch window of the emission test: the instrument, placed on the screen, measures the
// patch that the run puts here step by step.

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <optional>

class QLabel;
class XBitmapButton;

class k7Aid_EmissionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit k7Aid_EmissionDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});

    // The pictures the window shows, for decoding ahead of its showing.
    static QStringList pictureFiles();

    QLabel* textLabelColor;
    QLabel* textLabelInfo;
    XBitmapButton* buttonContinue;

signals:
    void buttonContinuePressed();
    // The window is being closed (its close button, Escape or otherwise): the run ends.
    void aboutToClose();

public slots:
    // A valid colour fills the patch; an invalid one shows the instrument placed on the screen. A hidden
    // window gets the patch when it shows.
    virtual void changeColor(const QColor& color);
    // Continue works once: the button stays disabled for the life of the dialog.
    virtual void onButtonContinue();

protected slots:
    virtual void languageChange();

protected:
    // The pictures come with the first showing: a run whose suite has no emission test never shows
    // the window.
    void setVisible(bool visible) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as its close button does.
    void reject() override;
    void polish();

private:
    void showPatch(const QColor& color);

    bool polished = false;
    // The last patch asked for while the window was hidden.
    std::optional<QColor> hiddenPatch;
};

// The button dialog and the colour-patch dialog of a run.

#include "ProgramFolder.h"
#include "XBitmapButton.h"
#include "k7Aid_ButtonDialog.h"
#include "k7Aid_EmissionDialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

// The folder member lives as long as the test object, so every slot loads the dialogs' pictures
// from it.
class StepDialogsTest : public QObject
{
    Q_OBJECT

private:
    static QColor patch(k7Aid_EmissionDialog& dialog)
    {
        // Samples one pixel of the rendered patch label. Fixture pictures are solid, so any inside
        // point identifies what is shown.
        return dialog.textLabelColor->grab().toImage().pixelColor(120, 160);
    }

    ProgramFolder folder;

private slots:
    void theButtonDialogIsModalAndShowsTheProgress()
    {
        k7Aid_ButtonDialog dialog;
        // The dialog does not report itself modal before show(), but once shown it is the
        // application's active modal widget.
        QVERIFY(!dialog.isModal());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        // The size of the DeviceButtonTest.png fixture.
        QCOMPARE(dialog.size(), QSize(294, 88));
        dialog.updateProgress(7, 30);
        QCOMPARE(dialog.progressBarButton->maximum(), 30);
        QCOMPARE(dialog.progressBarButton->value(), 7);
    }

    void thePatchShowsTheColourOrTheInstrument()
    {
        k7Aid_EmissionDialog dialog;
        // A patch asked for while the window is hidden shows with it.
        dialog.changeColor(Qt::blue);
        dialog.show();
        QCOMPARE(dialog.size(), QSize(836, 582));
        QCOMPARE(patch(dialog), QColor(Qt::blue));
        dialog.changeColor(QColor());
        // An invalid colour shows the instrument picture, recognised by that picture's fixture
        // colour.
        QCOMPARE(patch(dialog), ProgramFolder::pictureColor(QStringLiteral("EmissionMeasureDevice.png")));
        dialog.changeColor(QColor(160, 160, 164));
        QCOMPARE(patch(dialog), QColor(160, 160, 164));
        dialog.changeColor(Qt::red);
        QCOMPARE(patch(dialog), QColor(Qt::red));
    }

    void continueWorksOnce()
    {
        k7Aid_EmissionDialog dialog;
        dialog.show();
        QSignalSpy pressed(&dialog, &k7Aid_EmissionDialog::buttonContinuePressed);
        // Only the first click counts. The button is disabled after it, so the second click has no
        // effect.
        QTest::mouseClick(dialog.buttonContinue, Qt::LeftButton);
        QTest::mouseClick(dialog.buttonContinue, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(!dialog.buttonContinue->isEnabled());
    }

    void closingSaysSoAndOnlyHides_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close button") << false;
        QTest::newRow("Escape") << true;
    }

    void closingSaysSoAndOnlyHides()
    {
        QFETCH(bool, byEscape);
        // A QPointer reports null if the dialog is deleted. Flushing deferred deletes afterwards
        // shows that closing did not schedule one.
        QPointer<k7Aid_EmissionDialog> dialog = new k7Aid_EmissionDialog;
        dialog->show();
        QSignalSpy closing(dialog.data(), &k7Aid_EmissionDialog::aboutToClose);
        if (byEscape)
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        else
            dialog->close();
        QCOMPARE(closing.count(), 1);
        QVERIFY(!dialog->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog.isNull());
        // The dialog has no parent, so the test deletes it.
        delete dialog.data();
    }
};

QTEST_MAIN(StepDialogsTest)
#include "StepDialogsTest.moc"

// The program's pictures are decoded once per file: the windows share the first decoding.

#include "Pictures.h"
#include "ProgramFolder.h"
#include "XBitmapButton.h"
#include "k7Aid_EmissionDialog.h"
#include "k7Aid_MainDialog.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class PicturesTest : public QObject
{
    Q_OBJECT

private:
    static qint64 backgroundKey(const QWidget& widget)
    {
        return widget.palette().brush(QPalette::Window).texture().cacheKey();
    }

    std::unique_ptr<ProgramFolder> folder;

private slots:
    void init() { folder = std::make_unique<ProgramFolder>(); }
    void cleanup() { folder.reset(); }

    void aPictureIsDecodedOnce()
    {
        const QPixmap first = loadPicture(QStringLiteral("TestPass.png"));
        QVERIFY(!first.isNull());
        QCOMPARE(first.toImage().pixelColor(1, 1),
                 ProgramFolder::pictureColor(QStringLiteral("TestPass.png")));
        QCOMPARE(loadPicture(QStringLiteral("TestPass.png")).cacheKey(), first.cacheKey());
        QVERIFY(loadPicture(QStringLiteral("TestFail.png")).cacheKey() != first.cacheKey());
    }

    // The same name in another program folder is another file.
    void picturesAreTheFilesOfTheCurrentFolder()
    {
        const QPixmap here = loadPicture(QStringLiteral("TestPass.png"));
        QImage other(53, 55, QImage::Format_RGB32);
        other.fill(Qt::magenta);
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("Resources")));
        QVERIFY(other.save(elsewhere.filePath(QStringLiteral("Resources/TestPass.png"))));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        const QPixmap there = loadPicture(QStringLiteral("TestPass.png"));
        QDir::setCurrent(previous);
        QCOMPARE(there.toImage().pixelColor(1, 1), QColor(Qt::magenta));
        QVERIFY(there.cacheKey() != here.cacheKey());
    }

    void aMissingPictureIsLookedForAgain()
    {
        const QString name = QStringLiteral("Later.png");
        QVERIFY(loadPicture(name).isNull());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::cyan);
        QVERIFY(image.save(picturePath(name)));
        QCOMPARE(loadPicture(name).toImage().pixelColor(1, 1), QColor(Qt::cyan));
    }

    // A picture decoded ahead is the same picture, taken once; a missing one is looked for again.
    void preparedPicturesAreTakenOnce()
    {
        const QString missing = QStringLiteral("Later.png");
        preparePictures({QStringLiteral("TestPass.png"), QStringLiteral("TestPass.png"), missing});
        const QPixmap prepared = loadPicture(QStringLiteral("TestPass.png"));
        QCOMPARE(prepared.toImage().pixelColor(1, 1),
                 ProgramFolder::pictureColor(QStringLiteral("TestPass.png")));
        preparePictures({QStringLiteral("TestPass.png")});
        QCOMPARE(loadPicture(QStringLiteral("TestPass.png")).cacheKey(), prepared.cacheKey());

        QVERIFY(loadPicture(missing).isNull());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::cyan);
        QVERIFY(image.save(picturePath(missing)));
        preparePictures({missing});
        QCOMPARE(loadPicture(missing).toImage().pixelColor(1, 1), QColor(Qt::cyan));
    }

    // Every run makes a new colour-patch window, and every step of a run changes its colour: none of
    // them decodes its pictures again.
    void theWindowsShareTheDecodedPictures()
    {
        const qint64 instrument = loadPicture(QStringLiteral("EmissionMeasureDevice.png")).cacheKey();
        for (int run = 0; run < 2; ++run)
        {
            k7Aid_EmissionDialog dialog;
            // Hidden, as it stays through a run without an emission test, it has no background yet.
            QCoreApplication::processEvents();
            QVERIFY(dialog.palette().brush(QPalette::Window).texture().isNull());
            // Nor a patch: it gets the last one when it shows.
            dialog.changeColor(QColor());
            QVERIFY(dialog.textLabelColor->pixmap().isNull());
            dialog.show();
            for (int step = 0; step < 2; ++step)
            {
                QCOMPARE(dialog.textLabelColor->pixmap().cacheKey(), instrument);
                dialog.changeColor(Qt::white);
                QVERIFY(dialog.textLabelColor->pixmap().isNull());
                dialog.changeColor(QColor());
            }
            QCOMPARE(backgroundKey(dialog), loadPicture(QStringLiteral("EmissionMeasure.png")).cacheKey());
            QCOMPARE(backgroundKey(*dialog.buttonContinue),
                     loadPicture(QStringLiteral("buttonContinueUp.png")).cacheKey());
        }

        k7Aid_MainDialog window;
        window.show();
        QCOMPARE(window.pixmapLabelResult->pixmap().cacheKey(),
                 loadPicture(QStringLiteral("TestInProgress.png")).cacheKey());
        QCOMPARE(backgroundKey(*window.buttonStart),
                 loadPicture(QStringLiteral("buttonStartUp.png")).cacheKey());
    }
};

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"

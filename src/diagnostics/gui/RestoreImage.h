#pragma once
// The backup file of an instrument's memory that the emergency restore writes back.

#include <QByteArray>

class QIODevice;

enum class RestoreImageRead
{
    Complete,
    WrongSize,  // the file is not exactly one memory image long
    Incomplete, // the file did not deliver exactly the bytes its size promised
};

// Reads the whole image from an open file in one go. Only a Complete read leaves the image in image;
// otherwise image is empty, so nothing half-read can reach the instrument.
RestoreImageRead readRestoreImage(QIODevice& file, QByteArray& image);

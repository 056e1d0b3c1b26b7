#pragma once

#include <QByteArray>

// A picture library for benchmarks: `folders` folders of `filesPerFolder` empty ".jpg" files below
// `root`, in 100 top folders ("album-N/event-M/IMG_1xxxx.jpg"). Returns the number of files made.
int MakePictureTree(const QByteArray& root, int folders, int filesPerFolder);

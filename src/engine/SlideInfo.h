#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the window's slide panel shows of the current slide, handed over by the slide show.
struct SlideInfo
{
    QString title;               // the picture's file name without folder and extension
    int position = 0;            // zero-based position in the slide list
    int count = 0;               // slides in the list
    std::int64_t lastChange = 0; // seconds since 1970; 0: none yet
    std::int64_t nextChange = 0; // 0: the schedule is not timed
};

// The title of a slide: the text after the last '/', up to its last '.'.
QString SlideTitleFromPath(const QByteArray& path);

#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <condition_variable>
#include <mutex>
#include <optional>

// Lets work on a picture's rows run beside its decode. The decoder says where the picture's
// memory is before it writes a row, then how many rows (top to bottom) are finished; a follower on
// another thread waits for the rows it needs. The decode's owner ends it when the decode returns,
// which releases a follower still waiting, whether or not the rows came.
class CDecodeProgress
{
public:
    struct Picture
    {
        QImage image;     // shares the memory the decoder writes
        QRect region;     // as DecodedPicture::region
        QSize scaledSize; // as DecodedPicture::scaledSize
    };

    // The decoder's side.
    void Begin(Picture picture);
    void Publish(int rows);
    // The owner's side, once the decode has returned.
    void End();

    // The follower's side (one follower): the picture once the decode has begun (none when it
    // ended without beginning), and whether `rows` rows were finished (false when it ended first).
    std::optional<Picture> WaitBegun();
    bool WaitRows(int rows) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Picture m_picture;
    bool m_begun = false;
    bool m_ended = false;
    int m_rows = 0;
};

/*
 * Passes a picture and its finished row count from a decoding thread to a follower through fields
 * under one mutex; each setter changes its field and then wakes the waiters, whose predicates also
 * watch for the end.
 */
#include "picture/DecodeProgress.h"

#include <utility>

void CDecodeProgress::Begin(Picture picture)
{
    {
        const std::lock_guard lock(m_mutex);
        m_picture = std::move(picture);
        m_begun = true;
    }
    m_changed.notify_all();
}

void CDecodeProgress::Publish(int rows)
{
    {
        const std::lock_guard lock(m_mutex);
        m_rows = rows;
    }
    m_changed.notify_all();
}

void CDecodeProgress::End()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

std::optional<CDecodeProgress::Picture> CDecodeProgress::WaitBegun()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_begun || m_ended; });
    // A decode that began and has already ended still yields its picture.
    if (!m_begun)
        return std::nullopt;
    // Handed over, not shared: a second reference would make a write to the picture copy it.
    return std::exchange(m_picture, Picture());
}

bool CDecodeProgress::WaitRows(int rows) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_rows >= rows || m_ended; });
    // Tested again because the wait may have ended through m_ended with too few rows.
    return m_rows >= rows;
}

#pragma once

// "Make this slide the wallpaper", as a view of the slide list asks for it.
class ISlideGoTo
{
public:
    virtual ~ISlideGoTo() = default;
    // Goes to the slide at `position` after the caller's own event handling has returned (the
    // change never runs inside a click or a key press of the list).
    virtual void PostGoToSlide(int position) = 0;
};

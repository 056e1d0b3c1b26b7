#pragma once

// The main window's command dispatcher as the windows that send it numbers see it (core/Commands.h):
// a window hands on the numbers it has no handler of its own for.
class ICommandTarget
{
public:
    virtual ~ICommandTarget() = default;
    virtual void OnCommand(int id) = 0;
};

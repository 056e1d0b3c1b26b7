#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>

// The layout styles a single slide can carry: the value stored in the slide list, its displayed
// name and the command of its item in the slides dialog's Layout menu, in menu order. The empty
// value ("Default") means the slide follows the default layout.
struct SlideStyle
{
    const char* stored;
    int nameId;
    int command;
};

std::span<const SlideStyle> SlideStyles();

// The name shown for a stored value (exact match); empty text for a value that is not a style.
QString SlideStyleName(QByteArrayView stored);
// The Layout menu item that carries the mark for a stored value: its place in the menu, the last
// one ("Default") for any value that is not one of the seven styles.
int SlideStyleMenuIndex(QByteArrayView stored);
// The stored value a Layout menu command sets; none for another number.
std::optional<QByteArray> SlideStyleForCommand(int command);

#include "CommandLineText.h"

std::string JoinArgumentsText(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        // No quoting is added, so an argument that itself holds a space can't be told from two
        // arguments afterwards: "-goto" and "5" give the same text as the single argument "-goto
        // 5".
        text += argv[i];
    }
    return text;
}

std::string CutCommandLineText(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // A continuation byte at the cut means the cut falls inside a character: drop that character.
    size_t cut = maxBytes;
    // text[cut] is the first byte left out, and it exists because the text is longer than
    // maxBytes. For "aé" (bytes 61 C3 A9) and a limit of 2, text[2] is A9, a continuation byte, so
    // the cut moves to 1 and only "a" remains.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

/*
 * Builds a two-level tree of empty files with direct system calls and counts the files as it goes.
 */
#include "bench/common/BenchTree.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int MakePictureTree(const QByteArray& root, int folders, int filesPerFolder)
{
    ::mkdir(root.constData(), 0755);
    // One group per 100 folders, and at least one so that the division below is defined: 250
    // folders give 2 groups of 125.
    const int groups = std::max(1, folders / 100);
    int made = 0;
    for (int g = 0; g < groups; ++g) {
        const QByteArray group = root + "/album-" + QByteArray::number(g);
        ::mkdir(group.constData(), 0755);
        for (int f = 0; f < folders / groups; ++f) {
            const QByteArray folder = group + "/event-" + QByteArray::number(f);
            ::mkdir(folder.constData(), 0755);
            for (int i = 0; i < filesPerFolder; ++i) {
                const QByteArray file = folder + "/IMG_" + QByteArray::number(10000 + i) + ".jpg";
                ::close(::open(file.constData(), O_WRONLY | O_CREAT, 0644));
                ++made;
            }
        }
    }
    return made;
}

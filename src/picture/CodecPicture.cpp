/*
 * Turns a HEIF rotation and mirroring into Qt's transformation by building both as integer
 * matrices and searching Qt's eight flag combinations for the equal one.
 */
#include "picture/CodecPicture.h"

#include <array>

namespace CodecTransform {

namespace {

// 2 x 2 integer matrices acting on (x, y), y pointing down.
using Matrix = std::array<int, 4>;

Matrix times(const Matrix& a, const Matrix& b)
{
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}

constexpr Matrix Identity {1, 0, 0, 1};
constexpr Matrix LeftRight {-1, 0, 0, 1};
constexpr Matrix TopBottom {1, 0, 0, -1};
constexpr Matrix Clockwise {0, -1, 1, 0};
constexpr Matrix AntiClockwise {0, 1, -1, 0};

Matrix qtMatrix(QImageIOHandler::Transformations t)
{
    // Each later step multiplies from the left, since the matrices act on column vectors; the
    // order mirror, flip, turn has to stay Qt's own.
    Matrix m = Identity;
    if (t & QImageIOHandler::TransformationMirror)
        m = times(LeftRight, m);
    if (t & QImageIOHandler::TransformationFlip)
        m = times(TopBottom, m);
    if (t & QImageIOHandler::TransformationRotate90)
        m = times(Clockwise, m);
    return m;
}

} // namespace

QImageIOHandler::Transformations FromHeif(int quarterTurns, int mirrorMode)
{
    Matrix heif = Identity;
    for (int i = 0; i < (quarterTurns & 3); ++i)
        heif = times(AntiClockwise, heif);
    if (mirrorMode == 0)
        heif = times(TopBottom, heif);
    else if (mirrorMode == 1)
        heif = times(LeftRight, heif);
    // One anti-clockwise turn gives {0, 1, -1, 0}, which matches at bits 7 (mirror, flip, then
    // clockwise). The eight combinations are the eight symmetries of a square, so a match exists.
    for (int bits = 0; bits < 8; ++bits) {
        const auto t = QImageIOHandler::Transformations(bits);
        if (qtMatrix(t) == heif)
            return t;
    }
    return QImageIOHandler::TransformationNone;
}

} // namespace CodecTransform

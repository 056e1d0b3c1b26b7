#pragma once

#include <QString>

// Why a file of `bytesNeeded` bytes could not be written into `folder`, as a person would put it:
// "the disk is full", "the file system is read-only", "no permission to write there"; empty when
// none of these holds (the write failed for another reason). Asked right after the failed write,
// before anything else frees or takes space.
QString FolderWriteProblem(const QString& folder, qint64 bytesNeeded = 0);

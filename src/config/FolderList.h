#pragma once

#include "config/WizardValues.h"

#include <QString>

#include <vector>

// The location file: one folder per line, "path|enabled|subfolders", a flag set only when it reads
// exactly "true". Read and written through CCSVFile; paths in the file name's encoding.

// Reads the rows in file order; a missing file gives no rows. False (and no rows) when an existing
// file cannot be read.
bool ReadFolderList(const QString& path, std::vector<FolderRow>& rows);

// Replaces the file with the rows (atomically). A row whose folder cannot be stored in a line is
// refused: nothing is written and the result is false, as when the file cannot be written.
bool WriteFolderList(const QString& path, const std::vector<FolderRow>& rows);

// A folder can be stored when its path holds neither the field separator "|" nor a line break.
bool IsStorableFolder(const QString& folder);

// True when at least one row takes part in indexing.
bool AnyFolderEnabled(const std::vector<FolderRow>& rows);

#pragma once

#include <memory>

class CFailureReport;
class CIniFile;
class CSlidesDB;
class ISlideShowHost;

// After a load that found the slide list damaged (moved aside and salvaged by the database):
// rebuilds it from the saved picture folders when nothing could be saved, and tells the person in
// one box. Does nothing for a list that was not damaged.
void RepairDamagedSlideList(CSlidesDB& database, const CIniFile& ini, ISlideShowHost& host);

// Opens and reads the slide database, and repairs a damaged one. A database that cannot be opened
// or read now (I/O error, permissions, full disk, a lock) is not an empty slide list: it is told
// through `failures`, the file stays as it is, and none is returned.
std::unique_ptr<CSlidesDB> LoadSlideList(const CIniFile& ini, CFailureReport& failures, ISlideShowHost& host);

#pragma once

class CIniFile;
class CSlidesDB;
class ISlideShowHost;

// After a load that found the slide list damaged (moved aside and salvaged by the database):
// rebuilds it from the saved picture folders when nothing could be saved, and tells the person in
// one box. Does nothing for a list that was not damaged.
void RepairDamagedSlideList(CSlidesDB& database, const CIniFile& ini, ISlideShowHost& host);

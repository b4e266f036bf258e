// The program directory scan.
#ifndef QX_CATALOGUE_SCAN_H
#define QX_CATALOGUE_SCAN_H

/// Reads the command tail ("/R" sets RebuildIndex), resolves ProgramDir,
/// names DocFile, prints the progress line and fills Grid, LastRow and
/// PageLines with the directory's programs.
void ScanPrograms();

#endif  // QX_CATALOGUE_SCAN_H

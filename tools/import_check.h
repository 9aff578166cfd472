// What the converter checks before it hands a file to the importer: the record counts that OFF,
// PLY and binary STL state up front, against the bytes the file holds, and a bound on the memory
// the import may take. It reads only the file's first bytes and never changes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// False when the file is one of those formats and its header claims more records than the file
// could hold, with message saying what the header claims and what the file holds. Files of
// other formats, and files whose first bytes cannot be read, pass: the importer says why.
bool import_check_counts(const std::string& path, uint64_t file_size, std::string& message);

// The memory an import of a file of this size may take: far more than any sound file of the
// size needs, and little enough that a file whose header lies cannot take the machine's memory.
uint64_t import_memory_limit(uint64_t file_size);

// While a budget is set, every allocation through the global operator new that would take the
// bytes held past it fails as memory that is not there (std::bad_alloc), which the importer
// reports as its error; import_budget_exceeded says whether that happened. Only the thread
// that sets the budget is bounded. import_budget_end lifts it again.
void import_budget_begin(uint64_t bytes);
void import_budget_end();
bool import_budget_exceeded();

// CQReportWordIndex: the keyword index of the report store, which lets the
// keyword search (CQReportSearch) look at the few reports that can hold
// its keywords instead of every report.
//
// Storage: the root link "Words" (CQReportWordIndexTree, 483) of the report
// database, a key -> set-of-values index. A key is a pair of neighbouring
// characters of a searched text in the NormalizeSearchText form (the first
// character in the high word, the second in the low word; a single-byte
// character is its byte); its values are the RIDs of the reports whose
// texts hold that pair. The searched texts are those CQReportLogic's
// MatchReportWords reads (ForEachSearchedText), each on its own: no pair
// spans two texts. The pair key 0 (no pair has it) with value 0 is the
// mark of a complete index.
//
// Invariants: with the mark, every pair of every searched text of every
// report in "Reports" is there under the report's RID (pairs of texts since
// changed, or of deleted reports, may linger: the index only narrows what
// the search verifies). The write, change, comment, member and delete
// paths keep it so in the same commit as the report. An index without the
// mark (a store made before the index, or a rebuild cut short) is kept up
// by the same paths but never used to search.
//
// Building: the first report written into an empty store makes the index
// with its mark; a store without it searches by the full scan until the
// report map repair (CQReportLogic::FixReportMap, run by the repair
// commands and the daily maintenance) fills the index from the reports and
// marks it once its walk is through. Resetting the report map drops the
// index first.
#ifndef TOVI_APPS_REPORT_REPORT_WORD_INDEX_H_
#define TOVI_APPS_REPORT_REPORT_WORD_INDEX_H_

#include <functional>
#include <vector>

#include "base/object.h"
#include "base/types.h"

class CQReportLogic;
class CQSearch;
class CQIFIndex;

// Calls `visit` with each searched text of the report (its Content; each
// work row's Subject, Content and Project; each row member's Form, Type and
// Benefit; each recipient's Comment; each file's Name) until it answers
// true; 1 when it did.
int ForEachSearchedText(CQReportLogic& logic, CQObject* report,
                        const std::function<bool(const char*)>& visit);

class CQReportWordIndex {
 public:
  explicit CQReportWordIndex(CQReportLogic& logic) : logic_(logic) {}

  // Notes the report's pairs as stored now, before a change to its texts.
  void Take(CQObject* report);
  // Enters the report's pairs as stored now and removes the taken ones
  // that are gone. Without an index nothing happens, except that the first
  // report of an empty store makes the index, complete.
  void Update(CQObject* report);
  // Removes the report's pairs (before the report is deleted).
  void Remove(CQObject* report);

  // Repair: drops the index (a reset follows with a rebuild).
  void Discard();
  // Repair: makes the index when missing; 1 when it is to be filled (it
  // has no mark).
  int BeginFill();
  // Repair: enters the report's pairs; 1 when one was missing.
  int Fill(CQObject* report);
  // Repair: marks the filled index complete.
  void EndFill();

  // Whether the store has a complete index.
  int IsComplete();
  // The RIDs (ascending, each once) of the reports that may satisfy the
  // search's keyword conditions, read from a complete index: 1, or 0 when
  // the index cannot narrow this search (no complete index, no
  // normalising, no conditions, an empty keyword, or a keyword of one
  // character that is alone or in an OR search).
  int FindCandidates(CQSearch& search, std::vector<DWORD>& out);

 private:
  // The pairs of every searched text of the report.
  void PairsOf(CQObject* report, std::vector<DWORD>& out);
  // The index, or null; with `create` made when missing.
  CQIFIndex* Index(int writable, int create);
  // The RIDs under one pair (ascending).
  void ReadPostings(CQIFIndex* index, DWORD pair, std::vector<DWORD>& out);
  // The RIDs holding every pair of the keyword.
  void KeywordCandidates(CQIFIndex* index, const std::vector<DWORD>& pairs,
                         std::vector<DWORD>& out);

  CQReportLogic& logic_;
  std::vector<DWORD> taken_;
};

#endif  // TOVI_APPS_REPORT_REPORT_WORD_INDEX_H_

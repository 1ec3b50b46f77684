// CQToviLogicBase: stored searches with cached result pages in the
// logged-in user's personal database.
#include "apps/user/user_records.h"
#include "base/exception.h"
#include "base/value.h"
#include "common/tovi_logic_base.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "framework/app_search.h"

// Runs a search or answers it from result pages cached in one record of the logged-in user's
// personal database. The serial number ties a request to that record: when it matches, the stored
// conditions replace those in the search object, and a cached page ends the work without running
// anything. A matching serial without the page runs the stored conditions for that page. Any other
// serial starts a new search, which takes the next number, stores its conditions and drops the old
// pages before it runs. Both of these paths go through RunSearch and then SaveSearchPage, so the
// page is cached for the next request.
int CQToviLogicBase::ExecuteSearch(CQAppSearch* search, DWORD uid) {
  CQObject* record = FindSearchRecord(uid, search->GetSerial(), 1);
  if (record != nullptr) {
    if (LoadSearch(search, record)) return 1;
  } else {
    record = GetWritableSearchRecord(1);
    if (record == nullptr) ThrowError(kErrNoObject);
    // A record without "SNo" counts as 0, so the first search gets 1. A request with serial 5
    // against a stored 7 becomes search 8, and 7 stops matching.
    DWORD serial = GetDWordProperty(record, "SNo", 0) + 1;
    search->SetSerial(serial);
    SetDWordProperty(record, "SNo", serial);
    // This also sets the page number to 0, so it has to come before RunSearch.
    if (SaveSearchArguments(search) == nullptr) ThrowError(kErrNoObject);
  }
  RunSearch(search);
  return SaveSearchPage(search, record);
}

CQObject* CQToviLogicBase::FindSearchRecord(DWORD uid, DWORD serial,
                                            int writable) {
  // Serial 0 means no stored search. GetSearchRecord reaches the logged-in user's record only, so
  // another uid is turned away before the lookup.
  if (serial == 0 || uid != GetLoginUserID()) return nullptr;
  CQObject* record = GetSearchRecord(writable);
  if (record == nullptr) return nullptr;
  if (GetDWordProperty(record, "SNo", 0) != serial) return nullptr;
  return record;
}

CQObject* CQToviLogicBase::GetSearchRecord(int writable) {
  return GetLoginUserPersonalRecord("Search", writable,
                                    kDBPersonalSearchObjectType);
}

// Answers 0 when the page is not cached, but the conditions are loaded by then; ExecuteSearch
// relies on this to run the stored search for the new page.
int CQToviLogicBase::LoadSearch(CQAppSearch* search, CQObject* record) {
  LoadSearchArguments(search, record);
  CQObject* page = FindSearchPage(record, search->GetPageNumber());
  if (page == nullptr) return 0;
  GetDWordArray(GetSearchResultIDs(page), search->GetResultIDs());
  search->SetPrevID(GetDWordProperty(page, "PrevID", 0));
  search->SetNextID(GetDWordProperty(page, "NextID", 0));
  return 1;
}

void CQToviLogicBase::LoadSearchArguments(CQAppSearch* search,
                                          CQObject* record) {
  const char* text = GetStringProperty(record, "Text");
  const char* item = GetStringProperty(record, "Item");
  search->SetCondition(text != nullptr ? text : "", item != nullptr ? item : "",
                       GetLongProperty(record, "Operator", 0),
                       GetLongProperty(record, "OR", 0));
  search->SetReverse(GetLongProperty(record, "Rev", 0));
  // Lets the search object read back what its SaveArguments put into the same record.
  search->LoadArguments(record);
}

CQObject* CQToviLogicBase::FindSearchPage(CQObject* record, int page) {
  // The -1 asks for an existing list only, where GetSearchResults passes a type.
  CQObject* results = GetLinked(record, "Results", -1);
  if (results == nullptr) return nullptr;
  CQIFList* list = ToList(results);
  int count = list->GetCount();
  for (int i = 0; i < count; ++i) {
    CQObject* stored = list->GetAt(i);
    // A page without a "Page" value would read as 0 and pass for page 0, so the property must
    // exist before its number is compared.
    if (stored != nullptr && GetProperty(stored, "Page") != nullptr &&
        GetLongProperty(stored, "Page", 0) == page) {
      return stored;
    }
  }
  return nullptr;
}

CQObject* CQToviLogicBase::GetSearchResults(CQObject* record) {
  return GetLinked(record, "Results", kDBPersonalSearchResultListType);
}

CQObject* CQToviLogicBase::GetSearchResultIDs(CQObject* page) {
  return GetLinked(page, "IDs", kDBPersonalSearchResultValuesType);
}

// Stores the conditions of a new search in the place of the previous ones, so the record holds a
// single search at a time.
CQObject* CQToviLogicBase::SaveSearchArguments(CQAppSearch* search) {
  search->SetPageNumber(0);
  CQObject* record = GetWritableSearchRecord(1);
  if (record == nullptr) return nullptr;
  SetStringProperty(record, "Text", search->GetCriteriaText());
  SetStringProperty(record, "Item", search->GetItemName());
  SetLongProperty(record, "Operator", search->GetOperator());
  SetLongProperty(record, "OR", search->GetMatchAny());
  SetLongProperty(record, "Rev", search->GetReverse());
  search->SaveArguments(record);
  CQObject* results = GetSearchResults(record);
  // The old pages belong to the previous conditions; left here, FindSearchPage would return them
  // as pages of the new search.
  if (results != nullptr) ToList(results)->RemoveAll();
  return record;
}

CQObject* CQToviLogicBase::GetWritableSearchRecord(int writable) {
  return GetSearchRecord(writable);
}

void CQToviLogicBase::RunSearch(CQAppSearch* search) {
  CQDWordArray& ids = search->GetResultIDs();
  // Cleared first, so that a search without a view ends with no ids and both neighbours 0.
  // ExecuteSearch caches that empty page like any other.
  ids.RemoveAll();
  search->SetPrevID(0);
  search->SetNextID(0);
  CQObject* view = search->Execute();
  if (view == nullptr) return;
  CQIFList* list = ToList(view);
  CQIFIterator* it = GetListIterator(list);
  // A member that cannot be loaded answers null without ending the walk.
  for (int i = list->GetCount(); i > 0; --i) {
    CQObject* entry = it->GetNext();
    if (entry != nullptr) ids.Add(GetObjectID(entry));
  }
  CQIFDBSubSet* page = ToDBSubSet(view);
  search->SetPrevID(page->GetPrevPageID());
  search->SetNextID(page->GetNextPageID());
}

// ExecuteSearch comes here only after the page was not found or the list was emptied, so no second
// entry for the same page is added. FindSearchPage would return the earlier of two.
int CQToviLogicBase::SaveSearchPage(CQAppSearch* search, CQObject* record) {
  CQObject* results = GetSearchResults(record);
  if (results == nullptr) ThrowError(kErrNoObject);
  CQObject* page = CreateObject(record, GetSearchResultTypeID());
  if (!ToList(results)->AddTail(page)) ThrowError(kErrNoObject);
  CQObject* ids = GetSearchResultIDs(page);
  if (ids == nullptr) ThrowError(kErrNoObject);
  SetDWordArray(ids, search->GetResultIDs());
  SetDWordProperty(page, "PrevID", search->GetPrevID());
  SetDWordProperty(page, "NextID", search->GetNextID());
  // Written after the ids and neighbours, because FindSearchPage does not match an entry until it
  // has this property.
  SetLongProperty(page, "Page", search->GetPageNumber());
  SetDWordProperty(record, "SNo", search->GetSerial());
  return 1;
}

int CQToviLogicBase::GetSearchResultTypeID() {
  return kDBPersonalSearchResultObjectType;
}

int CQToviLogicBase::FindSearchResult(DWORD uid, DWORD serial, int page,
                                      int writable) {
  CQObject* record = FindSearchRecord(uid, serial, writable);
  return record != nullptr && FindSearchPage(record, page) != nullptr;
}

// Looks the record up for reading and loads the conditions without a result page. On 0 the search
// object is unchanged.
int CQToviLogicBase::RestoreSearchArguments(CQAppSearch* search, DWORD uid) {
  CQObject* record = FindSearchRecord(uid, search->GetSerial(), 0);
  if (record == nullptr) return 0;
  LoadSearchArguments(search, record);
  return 1;
}

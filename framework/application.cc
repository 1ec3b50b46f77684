#include "framework/application.h"

#include "base/exception.h"
#include "base/sjis.h"

CQApplication::CQApplication(CQSystem* system) : system_(system) {}

CQApplication::~CQApplication() = default;

CQIFObject* CQApplication::GetIFObject() { return this; }

CQSystem* CQApplication::GetSystem() {
  if (system_ == nullptr) ThrowError(kErrNoObject);
  return system_;
}

CQApplication* CQAppList::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  // Most names differ from the asked one in their first byte, which the
  // caseless comparison folds like any single byte.
  const BYTE first = LowerAscii(static_cast<BYTE>(*name));
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQApplication* app = GetNext(pos);
    const char* own = app->GetName();
    if (own != nullptr && LowerAscii(static_cast<BYTE>(*own)) != first) {
      continue;
    }
    if (CompareNoCaseSjis(own, name) == 0) return app;
  }
  return nullptr;
}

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
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQApplication* app = GetNext(pos);
    if (CompareNoCaseSjis(app->GetName(), name) == 0) return app;
  }
  return nullptr;
}

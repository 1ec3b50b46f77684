// Checks for request texts that become part of a file path (page and
// template names, include names, download and upload names, the
// sub-directories of queued files), so that none of them can leave the
// directory it is joined to.
#ifndef TOVI_FRAMEWORK_SAFE_PATH_H_
#define TOVI_FRAMEWORK_SAFE_PATH_H_

// 1 when `name` is one plain file or directory name: not empty, not "."
// or "..", no '/', no '\' (one that is a Shift_JIS trail byte belongs to
// its character and is allowed), no ':' and no control byte.
int IsSafeName(const char* name);

// 1 when `path` is a relative path of one or more safe names joined by '/'
// or '\' (no empty component, so no leading, trailing or doubled
// separator).
int IsSafeRelativePath(const char* path);

#endif  // TOVI_FRAMEWORK_SAFE_PATH_H_

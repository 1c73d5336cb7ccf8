// The maker's web service (update check, online manual, update page): one build setting,
// MV7_SERVICE_ORIGIN when the page is built. Without it (the default) the page asks no server for
// anything: there is no update check, and the online manual is the local one.
declare const __MV7_SERVICE_ORIGIN__: string | undefined;

export const kServiceOrigin: string =
  typeof __MV7_SERVICE_ORIGIN__ === 'string' && __MV7_SERVICE_ORIGIN__ ? __MV7_SERVICE_ORIGIN__ : '';
export const kHasService = kServiceOrigin !== '';

export const kVersionUrl = `${kServiceOrigin}/api/morva-7/version`;
export const kManualUrl = `${kServiceOrigin}/morva-7/manual`;
export const kUpdatePageUrl = `${kServiceOrigin}/morva-7/update`;

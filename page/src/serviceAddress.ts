// The maker's web service (update check, online manual, update page): one build setting,
// MV7_SERVICE_ORIGIN when the page is built.
declare const __MV7_SERVICE_ORIGIN__: string | undefined;

export const kServiceOrigin: string =
  typeof __MV7_SERVICE_ORIGIN__ === 'string' && __MV7_SERVICE_ORIGIN__ ? __MV7_SERVICE_ORIGIN__ : 'https://morva7.example.org';

export const kVersionUrl = `${kServiceOrigin}/api/morva-7/version`;
export const kManualUrl = `${kServiceOrigin}/morva-7/manual`;
export const kUpdatePageUrl = `${kServiceOrigin}/morva-7/update`;

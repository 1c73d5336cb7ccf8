declare module 'virtual:mv7-licenses' {
  const credits: ReadonlyArray<{ name: string; version: string; license: string; publisher: string; repository: string }>;
  export default credits;
}

// The bridge to the native side, as one module: typed messages out (pageBridge), the receivers
// and the dispatch of messages in (dispatcher), shortcut forwarding, the tags and the payload codec.
export * from './tags';
export * from './codec';
export * from './pageBridge';
export * from './dispatcher';
export * from './keyForwarding';

// Public face of image hosting in the front end: the uploads the editor's images use, the
// upload-all command, the notice event through which they report, and the settings panel.
export {
  IMAGE_HOST_TOAST,
  sendImageHostToast,
  NoActiveHostError,
  mimeFromFileName,
  resolveActiveHost,
  loadActiveHost,
  toProviderConfig,
  dispatchUpload,
  readLocalImageBytes,
  uploadImage,
  uploadInlineBytes,
  uploadAllInDocument,
  uploadBaseFolder,
  runUploadAllCommand,
  autoUploadInsertedImage,
  extractImageRefs,
  firstImageLinkTarget,
  isRemoteUrl,
  resolveImagePath,
  linkChangedText,
  errorText,
  type ToastDetail,
  type ToastKind,
  type UploadAllResult,
} from './upload';
export { trackChanges, replaceTracked, type ChangeTracker } from './tracking';
export { default as ImageHostsPanel } from './ImageHostsPanel.svelte';
export { newHost, storeHost, deleteHost, PROVIDERS, PROVIDER_NAMES, HOST_FIELDS, TEST_PNG } from './hostsPanel';

// Public face of image hosting in the front end: the uploads the editor's images use and the
// notice event through which they report.
export {
  IMAGE_HOST_TOAST,
  sendImageHostToast,
  NoActiveHostError,
  mimeFromFileName,
  uploadImage,
  uploadInlineBytes,
  autoUploadInsertedImage,
  firstImageLinkTarget,
  replaceTarget,
  errorText,
  type ToastDetail,
  type ToastKind,
} from './upload';

// Public face of publishing from the window: the publish flow.
export {
  publishDocument,
  toPlatformConfig,
  type CoverImage,
  type PublishFormValues,
  type PublishSource,
} from './publishFlow';
export { default as PublishSection } from './PublishSection.svelte';
export { default as ShareMenu } from './ShareMenu.svelte';

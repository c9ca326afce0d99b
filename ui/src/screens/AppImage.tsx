import { Image, type ImageProps } from "@chakra-ui/react";

/** An image from the page's images folder; `src` starts with "/" (e.g. "/logo-ornevaldis.svg"). */
export function AppImage({ src, ...props }: ImageProps & { src: string }) {
  return <Image src={`images${src}`} {...props} />;
}

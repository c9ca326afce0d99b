export interface ModuleEntry {
  type: "executable" | "web";
  /** Key in the server's authorizedApplications and applicationsUrl. */
  key: string;
  name: string;
  /** Program file inside the deployment's PACK folder; executable modules only. */
  executableName?: string;
  description: string;
  /** Path below the page's images folder, starting with "/". */
  icon: string;
}

export const moduleCatalogue: readonly ModuleEntry[] = Object.freeze([
  {
    type: "executable",
    key: "KV_VESTRA",
    name: "VESTRA",
    executableName: "VESTRA.exe",
    description: "Airworthiness, Engineering, Line & Base maintenance, Log books, Plannings",
    icon: "/icon-vestra.svg",
  },
  {
    type: "executable",
    key: "KV_MORLAN",
    name: "MORLAN",
    executableName: "MORLAN.exe",
    description: "Stock, Inventories, Orders (PO, RFQ, ...), Provisioning",
    icon: "/icon-morlan.svg",
  },
  {
    type: "executable",
    key: "KV_TELLIC",
    name: "TELLIC",
    executableName: "TELLIC.exe",
    description: "Security management (access and user rights)",
    icon: "/icon-tellic.svg",
  },
  {
    type: "executable",
    key: "KV_DAVENO",
    name: "DAVENO",
    executableName: "Daveno.exe",
    description: "Fleet and components reliability",
    icon: "/icon-daveno.svg",
  },
  {
    type: "web",
    key: "ZEPH",
    name: "ZEPH",
    description: "Application portal (Qualifications, Plannings, Workpacks, ...",
    icon: "/icon-zeph.svg",
  },
]);

// The GraphQL schema of the server and its resolvers: sign-in and the list of
// deployments of a user. Every request carries the user's name and password as
// arguments; the server keeps no session.
import { GraphQLError, buildSchema } from 'graphql';

const schemaText = (isReferenceType) => /* GraphQL */ `
  type Query {
    "Checks a user name and password. A wrong pair answers success false, never an error."
    launcherAuthenticateUser(username: String!, password: String!): LauncherAuthentication!

    "The deployments that the user may install. Wrong credentials answer a GraphQL error."
    getAvailableDeploymentsForUser(username: String!, password: String!, clearCache: Boolean): AvailableDeployments
  }

  type LauncherAuthentication {
    success: Boolean!
    "Why the sign-in failed: invalid_cred; null on success."
    errorType: String
    "The user's language."
    lang: String
    username: String
    "Always null: the server never sends a password back."
    password: String
  }

  type AvailableDeployments {
    "How long, in minutes, an unused deployment may stay on the user's disk."
    launcherDeploymentTTLMinutes: Int!
    availableDeployments: [Deployment!]!
  }

  type Deployment {
    name: String!
    isAlive: Boolean
    isReference: ${isReferenceType}
    warning: String
    description: String
    "Catalogue keys of the modules that the user may start in this deployment."
    authorizedApplications: [String!]!
    "Entries of the form KEY=VALUE, for example DEPLOYMENT_STAGE=prod-eu."
    environmentsVariables: [String!]!
    token: String
    applicationsUrl: ApplicationsUrl
  }

  type ApplicationsUrl {
    ZEPH: ApplicationUrl
  }

  type ApplicationUrl {
    url: String
  }
`;

/**
 * @param {ReturnType<import('./server-data.js').checkServerData>} data
 */
export function createGraphQLApi(data) {
  const schema = buildSchema(schemaText(data.isReferenceType));
  const findUser = (username, password) => data.users.find((u) => u.username === username && u.password === password) ?? null;

  const rootValue = {
    // The context records the user named by the request, whose faults then apply to the answer.
    launcherAuthenticateUser({ username, password }, context) {
      if (context) context.username = username;
      const user = findUser(username, password);
      return {
        success: user !== null,
        errorType: user ? null : 'invalid_cred',
        lang: user ? user.lang : null,
        username,
        password: null,
      };
    },

    // clearCache is accepted for compatibility; this server reads its data once and keeps no cache.
    getAvailableDeploymentsForUser({ username, password }, context) {
      if (context) context.username = username;
      const user = findUser(username, password);
      if (!user) throw new GraphQLError('Invalid credentials', { extensions: { code: 'UNAUTHENTICATED' } });
      const availableDeployments = data.deployments
        .filter((d) => user.deployments === null || user.deployments.has(d.name))
        .map((d) => ({
          ...d.record,
          isReference: data.isReferenceType === 'String' ? String(d.record.isReference) : d.record.isReference,
          authorizedApplications: user.authorizedApplications === null
            ? d.record.authorizedApplications
            : d.record.authorizedApplications.filter((key) => user.authorizedApplications.has(key)),
        }));
      return { launcherDeploymentTTLMinutes: data.deploymentTtlMinutes, availableDeployments };
    },
  };
  return { schema, rootValue, findUserFaults: (username) => data.users.find((u) => u.username === username)?.faults ?? {} };
}

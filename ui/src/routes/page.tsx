import { Navigate } from 'react-router';
import { FullPageCentered } from '../components/app/FullPageSpinner';
import { useAuth } from '../contexts/app/AuthProvider';

/** "/app/": once the session is checked, on to the tasks or the sign-in screen. */
export default function AppIndexPage() {
  const { ready, isAuthenticated } = useAuth();
  if (ready) return <Navigate replace to={isAuthenticated ? '/app/tasks/' : '/app/login/'} />;
  return <FullPageCentered>跳转中…</FullPageCentered>;
}
